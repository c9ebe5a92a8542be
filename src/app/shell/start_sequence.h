#pragma once

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <memory>

class QGuiApplication;
class SaleContext;
class DemoMode;
class BackupService;

// The start sequence: stores, first-install wipe, yearly archive, the sale
// context, then the root window. Everything after the application object exists runs on the
// event loop.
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
    // Created once the stores are open; destroyed after the engine.
    std::unique_ptr<SaleContext> m_context;
    // The whole-shop backups; destroyed after the engine that shows them.
    std::unique_ptr<BackupService> m_backups;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    int m_exitCode = 0;
};
