#include "detach.h"

#include "app_error.h"
#include "storage/error_log.h"

namespace
{
QCoro::Task<> runGuarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), what.isEmpty() ? std::nullopt : std::optional<QString>(what));
    } catch (...) {
        logErrorToFile(
            QStringLiteral("Errore sconosciuto"), what.isEmpty() ? std::nullopt : std::optional<QString>(what));
    }
}
} // namespace

void detach(QCoro::Task<> task, QString what)
{
    // QCoro tasks start at once and free their own frame when they finish
    // after their Task handle is gone, so dropping the handle is enough.
    auto guarded = runGuarded(std::move(task), std::move(what));
    Q_UNUSED(guarded);
}
