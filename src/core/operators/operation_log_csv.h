#pragma once

#include "operation_log.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The operations log as a CSV file for an Italian spreadsheet: ";" between
// fields, decimal comma, dates as dd/MM/yyyy, UTF-8 with a BOM (so that
// accents read right). The file appears whole or not at all.
namespace OperationLogCsv
{
QByteArray text(const QList<OperationLog::Entry>& entries);
// Writes the file into folder and returns its path; AppError with the
// reason when it cannot be written.
QString write(const QList<OperationLog::Entry>& entries, const QString& folder, const QDateTime& now);
} // namespace OperationLogCsv
