#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the takings and the daily close.
Q_DECLARE_LOGGING_CATEGORY(lcTakings)
