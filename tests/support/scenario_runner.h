#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>

class AppDriver;
class PortalSimHarness;
class RtPrinterSimulator;
class TestDataRoot;
class VirtualEscPosPrinter;

// Plays one end-to-end scenario (the format is described in
// tests/e2e/README.md): prepares a fresh data folder, the preferences and
// the secure store, starts the portal simulator, a virtual receipt printer
// and an RT printer simulator on 127.0.0.1, starts the real application
// against them and runs the scenario's steps. Every wait runs this thread's
// event loop, since the simulators live here.
class ScenarioRunner
{
public:
    explicit ScenarioRunner(QString executable);
    ~ScenarioRunner();

    // Plays the scenario; false with failure() set at the first step that
    // does not pass.
    bool run(const QJsonObject& scenario);
    QString failure() const { return m_failure; }
    // Set when the scenario could not be played here at all (no keyring
    // outside a test session).
    QString skipReason() const { return m_skipReason; }

private:
    struct Outcome {
        bool ok = false;
        QString detail; // what was seen, for the failure message
    };

    bool prepare(const QJsonObject& setup);
    bool startApp();
    bool step(const QJsonObject& step);
    Outcome evaluate(const QJsonObject& condition);
    Outcome evaluateSubject(const QJsonObject& condition);
    bool waitFor(const QJsonObject& condition, int timeoutMs, QString* detail);
    bool applyFaults(const QJsonObject& faults);
    // Invoices the portal holds (see tests/e2e/README.md, "invoices").
    bool applyInvoices(const QJsonObject& invoices);
    bool command(const QJsonObject& cmd, QJsonObject* reply = nullptr);
    bool fail(const QString& why);
    QString prefsPath() const;
    // Under valgrind: false (and failure() set) when its logs show memory errors.
    bool memoryErrors();

    QString m_executable;
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<PortalSimHarness> m_portal;
    std::unique_ptr<VirtualEscPosPrinter> m_printer;
    std::unique_ptr<RtPrinterSimulator> m_rt;
    std::unique_ptr<AppDriver> m_app;
    QJsonObject m_env;
    QString m_failure;
    QString m_skipReason;
    QString m_currentStep;
    int m_commandTimeoutMs = 0;
};

// Compares a value with the comparison keys of a condition ("equals",
// "contains", "anyContains", "matches", "atLeast", "size", "absent", "at");
// numbers compare within 1e-6. An empty comparison asks for true. Returns an
// empty text when it holds, otherwise what did not match.
QString compareJson(const QJsonValue& actual, const QJsonObject& comparison);
