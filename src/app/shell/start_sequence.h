#pragma once

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <memory>

class AppContext;
class DemoMode;
class PreferenceStore;
class QGuiApplication;
class RecordStore;
class SecureStore;
class BackupService;

// The start sequence, the one place where the application is composed: the
// stores (record store first, for its lock; secure store; preference store),
// first-install wipe, yearly archive, the app context on the stores (print
// tap, catalogue, settings, sale context), then the root window. Everything
// after the application object exists runs on the event loop.
class StartSequence
{
public:
    StartSequence();
    ~StartSequence();

    // Runs the sequence and the event loop; returns the process exit code.
    int run(QGuiApplication& app);

    QQmlApplicationEngine* engine() const { return m_engine.get(); }

private:
    QCoro::Task<> start();
    // `lirenza --has-credentials`: exit code 0 when portal credentials are
    // stored in the keyring, 1 when not; opens no data folder.
    QCoro::Task<> answerHasCredentials();
    void showRoot();
    // Another Lirenza holds the stores: say so on the console and in a small
    // dialog, then end with exit code 1.
    void refuseSecondInstance();

    static constexpr int AlreadyRunningNoticeMs = 10000;

    // Set in the demo mode; its simulator goes last.
    std::unique_ptr<DemoMode> m_demo;
    // The stores outlive the context built on them.
    std::unique_ptr<SecureStore> m_secure;
    std::unique_ptr<RecordStore> m_records;
    std::unique_ptr<PreferenceStore> m_prefs;
    // Created once the stores are open; destroyed after the engine.
    std::unique_ptr<AppContext> m_context;
    // The whole-shop backups; destroyed after the engine that shows them.
    std::unique_ptr<BackupService> m_backups;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    int m_exitCode = 0;
};
