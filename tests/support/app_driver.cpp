#include "app_driver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace
{
constexpr int kStartBoundMs = 30000;
constexpr int kCommandBoundMs = 10000;
} // namespace

AppDriver::AppDriver(QString executable, QString dataRoot)
    : m_executable(std::move(executable))
    , m_dataRoot(std::move(dataRoot))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

AppDriver::~AppDriver()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool AppDriver::start(QProcessEnvironment extra)
{
    const QString hook = m_dataRoot + QStringLiteral("/control-%1.sock").arg(++m_starts);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), m_dataRoot);
    env.insert(QStringLiteral("LIRENZA_TEST_CONTROL"), hook);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(extra);
    m_process.setProcessEnvironment(env);
    if (m_prefix.isEmpty())
        m_process.start(m_executable, m_arguments);
    else
        m_process.start(m_prefix.first(), m_prefix.mid(1) + QStringList{m_executable} + m_arguments);
    if (!m_process.waitForStarted(kStartBoundMs * m_timeScale))
        return false;
    // The hook exists once the home screen does; connecting is retried with a
    // short bounded wait each time, never a fixed sleep.
    const QDeadlineTimer deadline(kStartBoundMs * m_timeScale);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_socket.abort();
        m_socket.connectToServer(hook);
        if (m_socket.waitForConnected(200)
            && send({{QStringLiteral("cmd"), QStringLiteral("ping")}}).value(QLatin1String("ok")).toBool())
            return true;
        if (m_pump)
            pumpFor(50, false);
        else
            m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
    }
    m_output += QString::fromUtf8(m_process.readAll());
    return false;
}

bool AppDriver::stop()
{
    send({{QStringLiteral("cmd"), QStringLiteral("quit")}});
    m_socket.abort();
    const bool ended = m_process.waitForFinished(kStartBoundMs * m_timeScale);
    m_output += QString::fromUtf8(m_process.readAll());
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

int AppDriver::waitForExit(int timeoutMs)
{
    m_socket.abort();
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    m_output += QString::fromUtf8(m_process.readAll());
    return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool AppDriver::kill()
{
    m_socket.abort();
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.kill();
    const bool ended = m_process.waitForFinished(kStartBoundMs * m_timeScale);
    m_output += QString::fromUtf8(m_process.readAll());
    return ended;
}

QString AppDriver::collectOutput()
{
    if (m_process.state() != QProcess::NotRunning || m_process.bytesAvailable() > 0)
        m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

void AppDriver::pumpFor(int ms, bool wakeOnSocket)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wakeOnSocket) {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    }
    timer.start(ms);
    loop.exec();
}

QJsonObject AppDriver::send(const QJsonObject& command)
{
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not connected")}};
    m_socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    const QDeadlineTimer deadline(kCommandBoundMs * m_timeScale);
    while (!m_socket.canReadLine() && !deadline.hasExpired()) {
        if (m_pump) {
            if (m_socket.state() != QLocalSocket::ConnectedState)
                break;
            pumpFor(int(qMax<qint64>(1, deadline.remainingTime())), true);
        } else if (!m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            break;
        }
    }
    if (!m_socket.canReadLine())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

bool AppDriver::click(const QString& name)
{
    return send({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("name"), name}})
        .value(QLatin1String("ok"))
        .toBool();
}

bool AppDriver::setText(const QString& name, const QString& text)
{
    return send({{QStringLiteral("cmd"), QStringLiteral("set")}, {QStringLiteral("name"), name},
                    {QStringLiteral("prop"), QStringLiteral("text")}, {QStringLiteral("value"), text}})
        .value(QLatin1String("ok"))
        .toBool();
}

bool AppDriver::invoke(const QString& name, const QString& method, const QJsonArray& args)
{
    return send({{QStringLiteral("cmd"), QStringLiteral("invoke")}, {QStringLiteral("name"), name},
                    {QStringLiteral("method"), method}, {QStringLiteral("args"), args}})
        .value(QLatin1String("ok"))
        .toBool();
}

QStringList AppDriver::texts(const QString& name)
{
    QStringList out;
    const auto reply = send({{QStringLiteral("cmd"), QStringLiteral("texts")}, {QStringLiteral("name"), name}});
    for (const auto& v : reply.value(QLatin1String("texts")).toArray())
        out << v.toString();
    return out;
}
