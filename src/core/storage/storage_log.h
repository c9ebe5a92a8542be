#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the stores (preferences, secrets, record boxes).
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
