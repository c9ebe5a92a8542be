/*
 * Turns log entries into spreadsheet text and saves it under a new name. text() builds all the
 * bytes in memory, passing the free texts through field(); write() puts them in a temporary file,
 * syncs it and moves it into place, so a failure on the way leaves no half-written export under
 * the final name.
 */
#include "operation_log_csv.h"

#include "common/app_error.h"
#include "platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace
{
// The apostrophe goes in before the quoting, so it ends up inside the quotes: =1;2 becomes
// "'=1;2". Inner quotes are doubled.
QString field(QString value)
{
    // A text a spreadsheet would run as a formula is kept a text: names and
    // details come from whoever typed them.
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + value.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}
} // namespace

namespace OperationLogCsv
{
QByteArray text(const QList<OperationLog::Entry>& entries)
{
    QStringList lines{QStringLiteral("Data;Ora;Operatore;Autorizzato da;Azione;Dettagli")};
    for (const auto& e : entries) {
        const QDateTime local = e.at.toLocalTime();
        lines << QStringList{local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm:ss")),
            field(e.operatorName), field(e.authorisedBy), field(OperationLog::actionLabel(e.action)), field(e.details)}
                     .join(QLatin1Char(';'));
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString write(const QList<OperationLog::Entry>& entries, const QString& folder, const QDateTime& now)
{
    const QFileInfo dir(folder);
    if (folder.isEmpty() || !dir.isDir())
        throw AppError(QStringLiteral("La cartella scelta non esiste"));
    const QString base = QStringLiteral("registro-operazioni-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".csv"));
    // An earlier export of the same minute is kept: the second gets -2 before the extension, the
    // third -3.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.csv").arg(base).arg(n));
    // Written beside it under another name, then renamed over in one step.
    const QString partial = path + QStringLiteral(".parziale");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Impossibile scrivere nella cartella: ") + file.errorString());
    const QByteArray bytes = text(entries);
    QString error;
    // Each step runs once the one before has succeeded. If syncFile gave no reason, the file's own
    // error is taken before close() clears it.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && DurableFile::syncFile(file, &error);
    if (!written && error.isEmpty())
        error = file.errorString();
    // Closed before the move, since Windows does not normally let an open file be renamed.
    file.close();
    if (!written || !DurableFile::replaceFile(partial, path, &error)) {
        QFile::remove(partial);
        throw AppError(QStringLiteral("Esportazione non riuscita: ") + error);
    }
    DurableFile::syncFolder(folder);
    return path;
}
} // namespace OperationLogCsv
