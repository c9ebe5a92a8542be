#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the catalogue.
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)
