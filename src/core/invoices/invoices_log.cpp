#include "invoices_log.h"

Q_LOGGING_CATEGORY(lcInvoices, "lirenza.invoices")
