/*
 * Gives the stores' log category its single definition, filterable by name.
 */
#include "storage_log.h"

Q_LOGGING_CATEGORY(lcStorage, "lirenza.storage")
