/*
 * Defines the logging category under which printer diagnostics are emitted.
 */
#include "printing_log.h"

Q_LOGGING_CATEGORY(lcPrinting, "lirenza.printing")
