#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the portal client. They never carry credentials,
// cookies, tokens or full addresses with their query.
Q_DECLARE_LOGGING_CATEGORY(lcPortal)
