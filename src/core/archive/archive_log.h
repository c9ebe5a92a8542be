#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the receipt archive (search results, voids).
Q_DECLARE_LOGGING_CATEGORY(lcArchive)
