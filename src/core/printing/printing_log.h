#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the receipt printers.
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
