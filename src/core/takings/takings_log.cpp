#include "takings_log.h"

Q_LOGGING_CATEGORY(lcTakings, "lirenza.takings")
