#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Keeping a damaged file for support before the application repairs or
// replaces it. The copy lies beside the file as
//   "<file>.danneggiato-<yyyyMMdd-HHmmss>"
// ("-2", "-3"... appended when that name is taken) and is synced to disk.
// Companion files (e.g. "-wal" for "<file>-wal") are copied under the same
// name plus their suffix when they exist. When an earlier copy holds exactly
// the same bytes it is reused, so a damaged file met at every start is kept
// once. Returns the copy's path; throws AppError when it cannot be made.
QString copyDamagedFile(const QString& path, const QStringList& companionSuffixes = {},
    const QDateTime& when = QDateTime::currentDateTime());
