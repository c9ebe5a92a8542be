#pragma once

#include <QString>
#include <optional>

// Appends one entry to "error_log.txt" in the documents folder:
//   "\n[<local ISO time>]\n<message>\n<stack trace or null>\n"
// and flushes it to disk. Never throws; a failure prints
// "Failed to write log: <reason>" and the entry is lost.
void logErrorToFile(const QString& message, const std::optional<QString>& stackTrace);

// Path of the log file (documents folder + "/error_log.txt").
QString errorLogPath();

// The entry text exactly as appended, for a given timestamp text.
QString errorLogEntry(const QString& timestamp, const QString& message, const std::optional<QString>& stackTrace);
