#include "damaged_copy.h"

#include "common/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
const QLatin1String kMarker(".danneggiato-");

// The bytes of a file; nullopt when it does not exist.
std::optional<QByteArray> contentOf(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Impossibile leggere %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

void writeDurably(const QString& path, const QByteArray& bytes)
{
    // QSaveFile syncs the data before it renames the file into place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(QStringLiteral("Impossibile salvare la copia %1: %2").arg(path, out.errorString()));
}
} // namespace

QString copyDamagedFile(const QString& path, const QStringList& companionSuffixes, const QDateTime& when)
{
    const auto main = contentOf(path);
    if (!main)
        throw AppError(QStringLiteral("Il file %1 non esiste").arg(path));
    QList<std::optional<QByteArray>> companions;
    for (const QString& suffix : companionSuffixes)
        companions.append(contentOf(path + suffix));

    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const auto sameAsCopy = [&](const QString& copy) {
        if (contentOf(copy) != main)
            return false;
        for (qsizetype i = 0; i < companionSuffixes.size(); ++i)
            if (contentOf(copy + companionSuffixes.at(i)) != companions.at(i))
                return false;
        return true;
    };
    const QStringList earlier = dir.entryList({info.fileName() + kMarker + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& name : earlier) {
        bool isCompanion = false;
        for (const QString& suffix : companionSuffixes)
            isCompanion = isCompanion || name.endsWith(suffix);
        if (!isCompanion && sameAsCopy(dir.filePath(name)))
            return dir.filePath(name);
    }

    const QString base = info.absoluteFilePath() + kMarker + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFile::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    // Companions first: the main copy appearing last marks a complete set.
    for (qsizetype i = 0; i < companionSuffixes.size(); ++i)
        if (companions.at(i))
            writeDurably(copy + companionSuffixes.at(i), *companions.at(i));
    writeDurably(copy, *main);
    return copy;
}
