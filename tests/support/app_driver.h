#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the real application offscreen and drives it through its test control
// hook (see tests/e2e/README.md). Each start gets a fresh socket name inside
// the data folder; the data folder itself survives restarts.
class AppDriver
{
public:
    AppDriver(QString executable, QString dataRoot);
    ~AppDriver();

    // Starts the application and waits until its hook answers; false when it
    // did not come up within the bound (its output is in output()).
    bool start(QProcessEnvironment extra = {});
    // Asks the application to quit and waits for it to end.
    bool stop();
    // Ends the application at once (SIGKILL), as a power cut would.
    bool kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the application to end by itself; its exit code, or -1 when
    // it did not end within the bound or crashed.
    int waitForExit(int timeoutMs);

    // While on, every wait (for an answer, for the hook to come up) runs
    // the calling thread's event loop, so that servers living in the test
    // process (portal simulator, virtual printers) keep answering.
    void setPumpEvents(bool on) { m_pump = on; }
    // Runs the application through another program (e.g. valgrind and its
    // options); the executable comes last on its command line.
    void setCommandPrefix(const QStringList& prefix) { m_prefix = prefix; }
    // Command-line arguments of the application (e.g. --demo).
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    // Multiplies every bound, for a slowed-down application.
    void setTimeScale(int factor) { m_timeScale = qMax(1, factor); }

    // Sends one command and returns the answer ({"ok":false,...} on failure).
    QJsonObject send(const QJsonObject& command);
    bool click(const QString& name);
    bool setText(const QString& name, const QString& text);
    bool invoke(const QString& name, const QString& method, const QJsonArray& args);
    QStringList texts(const QString& name);

    QString output() const { return m_output; }
    // Collects what the application has printed so far and returns it all.
    QString collectOutput();

private:
    QString m_executable;
    QString m_dataRoot;
    QProcess m_process;
    QLocalSocket m_socket;
    QString m_output;
    int m_starts = 0;
    bool m_pump = false;
    QStringList m_prefix;
    QStringList m_arguments;
    int m_timeScale = 1;

    // Runs the event loop for up to ms, or until the socket has data when
    // wakeOnSocket is set.
    void pumpFor(int ms, bool wakeOnSocket);
};
