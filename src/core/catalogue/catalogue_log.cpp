#include "catalogue_log.h"

Q_LOGGING_CATEGORY(lcCatalogue, "lirenza.catalogue")
