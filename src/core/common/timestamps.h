#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

// Local date and time in ISO 8601 extended form without zone, with
// milliseconds, and three more digits of microseconds only when they are not
// zero: 2025-03-05T14:07:09.123 or 2025-03-05T14:07:09.123456.
QString isoLocalTimestamp(std::chrono::system_clock::time_point when);
QString isoLocalTimestampNow();
