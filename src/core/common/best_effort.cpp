/*
 * Logs a caught exception's display text, giving no second detail.
 */
#include "best_effort.h"

#include "app_error.h"
#include "storage/error_log.h"

void logStepFailure(const std::exception& e)
{
    logErrorToFile(errorText(e), std::nullopt);
}
