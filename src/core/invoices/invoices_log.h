#pragma once

#include <QLoggingCategory>

// Diagnostic lines of clients and invoices.
Q_DECLARE_LOGGING_CATEGORY(lcInvoices)
