#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the application shell and its screens.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
