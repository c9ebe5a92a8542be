#include "portal_log.h"

Q_LOGGING_CATEGORY(lcPortal, "lirenza.portal")
