#pragma once

#include <QString>
#include <chrono>
#include <optional>

// Appends one entry to "error_log.txt" in the documents folder:
//   "\n[<local ISO time>]\n<message>\n<stack trace or null>\n"
// and syncs it to disk before returning. Never throws; a failure prints
// "Failed to write log: <reason>" and the entry is lost.
void logErrorToFile(const QString& message, const std::optional<QString>& stackTrace);

// The same entry for a warning: written at once, but synced to disk at most
// once per sync interval (a burst of warnings costs one sync, not one each);
// a later sync, or the next error, makes it durable.
void logWarningToFile(const QString& message, const std::optional<QString>& stackTrace);

// Path of the log file (documents folder + "/error_log.txt").
QString errorLogPath();

// The entry text exactly as appended, for a given timestamp text.
QString errorLogEntry(const QString& timestamp, const QString& message, const std::optional<QString>& stackTrace);

// How often warnings may sync the log (1 s); tests stretch it.
void setErrorLogSyncInterval(std::chrono::milliseconds interval);
// How many times the log was synced to disk so far.
quint64 errorLogSyncCount();
