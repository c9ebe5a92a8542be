#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the sale flows (cart, checkout, queue).
Q_DECLARE_LOGGING_CATEGORY(lcSales)
