#include "sales_log.h"

Q_LOGGING_CATEGORY(lcSales, "lirenza.sales")
