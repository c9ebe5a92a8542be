#include "damaged_store_notice.h"

#include "common/app_error.h"
#include "storage/damaged_copy.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#ifdef LIRENZA_TEST_HOOKS
#include "shell/test_hooks.h"
#endif

#include <QCoroSignal>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace
{
// Carries the dialog's QML signal to the awaiting start sequence.
class DamagedStoreAnswer : public QObject
{
    Q_OBJECT
signals:
    void answered(bool startAfresh);
};
} // namespace

QCoro::Task<std::unique_ptr<PreferenceStore>> openPreferenceStore()
{
    const QString path = PreferenceStore::defaultPath();
    QString copy;
    try {
        co_return std::make_unique<PreferenceStore>(path);
    } catch (const DamagedStoreError& e) {
        logErrorToFile(errorText(e), std::nullopt);
        copy = copyDamagedFile(path, {QStringLiteral("-wal")});
    }
    logErrorToFile(QStringLiteral("Copia del file delle preferenze danneggiato salvata in ") + copy, std::nullopt);
    std::fprintf(stderr, "Lirenza: preferenze danneggiate, copia salvata in %s\n", qPrintable(copy));
    std::fflush(stderr);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->setInitialProperties({{QStringLiteral("copyPath"), copy}});
    engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/DamagedStoreDialog.qml")));
    if (engine->rootObjects().isEmpty())
        throw AppError(QStringLiteral("Impossibile mostrare l'avviso delle preferenze danneggiate"));
    DamagedStoreAnswer answer;
    QObject::connect(engine->rootObjects().constFirst(), SIGNAL(answered(bool)), &answer, SIGNAL(answered(bool)));
#ifdef LIRENZA_TEST_HOOKS
    // Tests answer this dialog through the control socket.
    TestHooks::start(nullptr);
#endif
    const bool startAfresh = co_await qCoro(&answer, &DamagedStoreAnswer::answered);

    // Leave the dialog's click handler before its window goes.
    QTimer later;
    later.setSingleShot(true);
    later.start(0);
    co_await later;
    if (!startAfresh)
        co_return std::unique_ptr<PreferenceStore>();
    // The main window is not up yet: the dialog closing must not end the application.
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    engine.reset();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);

    PreferenceStore::removeFiles(path);
    auto store = std::make_unique<PreferenceStore>(path);
    std::printf("Lirenza: avvio con preferenze nuove.\n");
    std::fflush(stdout);
    co_return store;
}

#include "damaged_store_notice.moc"
