#include "app_bootstrap.h"

#include "common/app_error.h"
#include "platform/diagnostics.h"
#include "storage/error_log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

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
    // Warnings are frequent and rarely fatal: they need not wait for the disk.
    if (type == QtWarningMsg)
        logWarningToFile(message, trace);
    else
        logErrorToFile(message, trace);
    g_inHandler = false;
}

void terminateHandler()
{
    QString message = QStringLiteral("Eccezione non gestita");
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
    return Diagnostics::stackTrace();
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
        logErrorToFile(QStringLiteral("Errore sconosciuto"), currentStackTrace());
    }
    return false;
}

void installErrorHooks()
{
    g_previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(terminateHandler);
}
