/*
 * Defines the logging category that the sync's warnings go through.
 */
#include "sync_log.h"

Q_LOGGING_CATEGORY(lcSync, "lirenza.sync")
