#include "start_sequence.h"

#include "app_bootstrap.h"
#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QTimer>
#include <cstdio>

StartSequence::StartSequence() = default;
StartSequence::~StartSequence() = default;

int StartSequence::run(QGuiApplication& app)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lirenza"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The sequence runs inside the event loop, so awaited steps never need a
    // nested loop.
    QTimer::singleShot(0, &app, [this] {
        auto task = start();
        Q_UNUSED(task);
    });
    const int code = app.exec();
    return m_exitCode != 0 ? m_exitCode : code;
}

QCoro::Task<> StartSequence::start()
{
    try {
        PreferenceStore& prefs = PreferenceStore::instance();
        co_await handleStorageOnNewInstall(prefs, SecureStore::instance());
        checkForYearlyReset(prefs, QDate::currentDate().year());
        showRoot();
    } catch (const std::exception& e) {
        // A failed start shows no screen: the error goes to the log and the
        // process ends.
        logErrorToFile(errorText(e), currentStackTrace());
        std::fprintf(stderr, "Lirenza: avvio non riuscito: %s\n", e.what());
        m_exitCode = 1;
        QCoreApplication::exit(1);
    }
}

void StartSequence::showRoot()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        throw AppError(QStringLiteral("Impossibile caricare la finestra principale"));
}
