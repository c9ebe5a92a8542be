#include "start_sequence.h"

#include "app_bootstrap.h"
#include "app_context.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "damaged_store_notice.h"
#include "demo_mode.h"
#include "first_frame.h"
#include "invoices/client_store.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"
#include "storage/keychain_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"
#include "storage/storage_paths.h"
#ifdef LIRENZA_TEST_HOOKS
#include "test_hooks.h"
#endif
#include "takings/yearly_reset.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace
{
QCoro::Task<> probeKeychain(SecureStore& secure)
{
    // The demo may have put another backend in its place.
    if (auto* keychain = dynamic_cast<KeychainBackend*>(&secure.backend())) {
        auto probe = keychain->probe();
        co_await std::move(probe);
    }
    traceStartupStep("portachiavi verificato");
}
} // namespace

StartSequence::StartSequence() = default;
StartSequence::~StartSequence()
{
    // No QML binding may outlive the sale state it shows.
    m_engine.reset();
    m_context.reset();
    m_prefs.reset();
    m_records.reset();
    m_secure.reset();
    m_demo.reset();
}

int StartSequence::run(QGuiApplication& app)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lirenza"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    if (app.arguments().contains(QStringLiteral("--has-credentials"))) {
        QTimer::singleShot(0, &app, [this] {
            auto task = answerHasCredentials();
            Q_UNUSED(task);
        });
        return app.exec();
    }
    if (DemoMode::requested(app.arguments())) {
        m_demo = std::make_unique<DemoMode>();
        m_secure = std::make_unique<SecureStore>(m_demo->enterDataFolder());
    } else {
        m_secure = std::make_unique<SecureStore>(std::make_unique<KeychainBackend>());
    }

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
    traceStartupStep("Qt avviato");
    try {
        // The record store comes first. Its lock on the "clients" box, held
        // for the life of the process, is also what keeps a second Lirenza
        // from starting, and a refused start must not have touched any file.
        m_records = std::make_unique<RecordStore>();
        try {
            ClientStore::open(*m_records, StoragePaths::documentsDir());
        } catch (const BoxLockedError&) {
            refuseSecondInstance();
            co_return;
        }
        if (m_demo) {
            auto simulator = m_demo->startSimulator();
            co_await std::move(simulator);
        }
        // A damaged preference file is kept aside and replaced only when the
        // user says so.
        auto opening = openPreferenceStore();
        m_prefs = co_await std::move(opening);
        if (!m_prefs) {
            m_exitCode = 1;
            QCoreApplication::exit(1);
            co_return;
        }
        PreferenceStore& prefs = *m_prefs;
        auto installing = handleStorageOnNewInstall(prefs, *m_secure);
        // A new till is walked through its setup; the demo sets itself up.
        if (co_await std::move(installing) && !m_demo)
            prefs.setBool(firstUseSetupKey(), true);
        if (m_demo) {
            auto seeding = m_demo->seed(prefs, *m_secure);
            co_await std::move(seeding);
        }
        checkForYearlyReset(prefs, QDate::currentDate().year());
        // A sale the portal accepted just before the last run ended goes
        // into the takings before anything shows them.
        m_context = std::make_unique<AppContext>(prefs, *m_secure, *m_records);
        m_context->sale().recoverAtStart();
        traceStartupStep("archivi aperti");
        showRoot();
        std::printf("Lirenza avviata.\n");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        // A failed start shows no screen: the error goes to the log and the
        // process ends.
        logErrorToFile(errorText(e), currentStackTrace());
        std::fprintf(stderr, "Lirenza: avvio non riuscito: %s\n", e.what());
        m_exitCode = 1;
        QCoreApplication::exit(1);
    }
}

QCoro::Task<> StartSequence::answerHasCredentials()
{
    bool stored = false;
    SecureStore secure(std::make_unique<KeychainBackend>());
    try {
        for (const QString& key :
            {QStringLiteral("codiceFiscale"), QStringLiteral("password"), QStringLiteral("codicePin")}) {
            const auto value = co_await secure.read(key);
            stored = stored || (value && !value->isEmpty());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Lirenza: %s\n", e.what());
    }
    std::printf("%s\n", stored ? "credenziali salvate" : "nessuna credenziale salvata");
    std::fflush(stdout);
    QCoreApplication::exit(stored ? 0 : 1);
}

void StartSequence::refuseSecondInstance()
{
    // From here on nothing may reach the error log: the running instance owns it.
    qInstallMessageHandler(nullptr);
    std::fprintf(stderr, "Lirenza è già in esecuzione.\n");
    std::fflush(stderr);
    m_exitCode = 1;
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/AlreadyRunningDialog.qml")));
    if (m_engine->rootObjects().isEmpty()) {
        QCoreApplication::exit(1);
        return;
    }
    // The notice closes itself when nobody answers it (closing it by hand quits too).
    QTimer::singleShot(AlreadyRunningNoticeMs, qApp, [] { QCoreApplication::exit(1); });
}

void StartSequence::showRoot()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_context->attachTo(m_engine.get());
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        throw AppError(QStringLiteral("Impossibile caricare la finestra principale"));
    traceStartupStep("QML caricato");
    // The keychain answers over D-Bus: asked only once the home screen shows,
    // so that the first screen that needs a secret finds the answer ready.
    SecureStore* secure = m_secure.get();
    watchFirstFrame(*m_engine, [secure] { detach(probeKeychain(*secure), QStringLiteral("portachiavi")); });
#ifdef LIRENZA_TEST_HOOKS
    TestHooks::start(qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst()));
#endif
}
