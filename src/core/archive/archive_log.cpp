#include "archive_log.h"

Q_LOGGING_CATEGORY(lcArchive, "lirenza.archive")
