#include "app_bootstrap.h"

#include "common/app_error.h"
#include "storage/error_log.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>

namespace
{
QtMessageHandler g_previousHandler = nullptr;
thread_local bool g_inHandler = false;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (g_inHandler)
        return; // a warning raised while logging must not recurse
    g_inHandler = true;
    std::optional<QString> trace;
    if (context.file)
        trace = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    logErrorToFile(message, trace);
    g_inHandler = false;
}

void terminateHandler()
{
    QString message = QStringLiteral("Uncaught exception");
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = errorText(e);
        } catch (...) {
        }
    }
    logErrorToFile(message, currentStackTrace());
    std::abort();
}
} // namespace

QString currentStackTrace()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(QString::fromLocal8Bit(symbols ? symbols[i] : "?"));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

LirenzaApplication::LirenzaApplication(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
}

bool LirenzaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), currentStackTrace());
    } catch (...) {
        logErrorToFile(QStringLiteral("Unknown error"), currentStackTrace());
    }
    return false;
}

void installErrorHooks()
{
    g_previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(terminateHandler);
}
