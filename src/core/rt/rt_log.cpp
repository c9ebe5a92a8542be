/*
 * Defines the category object that the header declares for its users.
 */
#include "rt_log.h"

Q_LOGGING_CATEGORY(lcRt, "lirenza.rt")
