#include "app_process.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>

#ifndef LIRENZA_APP_EXE
#define LIRENZA_APP_EXE LIRENZA_BINARY_DIR "/src/lirenza"
#endif

AppProcess::AppProcess(QString dataRoot, QMap<QString, QString> extraEnv)
    : m_dataRoot(std::move(dataRoot))
    , m_extraEnv(std::move(extraEnv))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

AppProcess::~AppProcess()
{
    stop();
}

bool AppProcess::start()
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), m_dataRoot);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = m_extraEnv.cbegin(); it != m_extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(LIRENZA_BINARY_DIR "/src/lirenza"), {});
    return m_process.waitForStarted(30000);
}

QString AppProcess::output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

bool AppProcess::waitForOutput(const QString& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return output().contains(text);
        m_process.waitForReadyRead(int(qMin<qint64>(200, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return true;
}

bool AppProcess::waitForExit(int timeoutMs)
{
    const bool done = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    output();
    return done;
}

void AppProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        kill();
    output();
}

void AppProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
    output();
}
