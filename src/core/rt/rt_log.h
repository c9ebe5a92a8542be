#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the RT (fiscal) printers.
Q_DECLARE_LOGGING_CATEGORY(lcRt)
