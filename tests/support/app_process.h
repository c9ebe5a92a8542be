#pragma once

#include <QMap>
#include <QProcess>
#include <QString>

// The real `lirenza` executable started offscreen against a data root, with
// its console output collected. Stopped (SIGTERM, then SIGKILL) when the
// object goes.
class AppProcess
{
public:
    explicit AppProcess(QString dataRoot, QMap<QString, QString> extraEnv = {});
    ~AppProcess();

    bool start();
    // Waits until the collected output contains text; false on time-out or exit.
    bool waitForOutput(const QString& text, int timeoutMs);
    // Waits for the process to end; false on time-out.
    bool waitForExit(int timeoutMs);
    void stop();
    void kill();

    QString output();
    QProcess& process() { return m_process; }

private:
    QString m_dataRoot;
    QMap<QString, QString> m_extraEnv;
    QProcess m_process;
    QByteArray m_output;
};
