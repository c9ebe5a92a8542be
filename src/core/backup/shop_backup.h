#pragma once

#include "backup_manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The whole-shop backup: one file holding a consistent copy of the
// preference database, the "clients" box, the installation settings and the
// company data of the secure store, with a manifest of counts and SHA-256
// sums. The portal credentials never go in.
namespace ShopBackup
{
// What a backup is made from. The small files are read on the owner's
// thread when the backup starts, where their writers live; the database is
// copied online on the backup's thread.
struct Sources {
    QString preferencesPath;
    std::optional<QByteArray> clientsBox; // nullopt: no box file yet
    std::optional<QByteArray> installation; // lirenza.ini, nullopt when absent
    QList<QPair<QString, QString>> company; // secure-store company keys and values
    QString appVersion;
};

// The secure-store keys that are backed up: the company identity only.
const QStringList& companyKeys();

// "lirenza-2027-01-02-0700.zip", ".zip.enc" when protected.
QString fileName(const QDateTime& when, bool encrypted);
// The time in a backup file's name; invalid when the name is not one.
QDateTime timeOfFileName(const QString& name);

struct Hooks {
    // Percent done and what is being done, for the progress shown.
    std::function<void(int percent, const QString& step)> progress;
    // Runs between the pages of the database copy (tests, benchmarks).
    std::function<void(int done, int total)> betweenPages;
    int pagesPerStep = 256;
    // A database larger than this is copied through the staging folder
    // instead of memory.
    qint64 memoryCopyLimit = qint64(256) * 1024 * 1024;
};

struct Made {
    QString path;
    BackupManifest manifest;
    qint64 bytes = 0;
};

// Makes a backup file in folder, named for now, then reads it back and
// verifies it. staging is a folder of the application's own for the
// temporary files. Whatever fails, nothing half-written stays in folder and
// AppError says why, in Italian.
Made make(const Sources& sources, const QString& folder, const QString& staging, const QString& passphrase,
    const QDateTime& now, const Hooks& hooks = {});

struct Opened {
    BackupManifest manifest;
    QString folder; // holds the members under their fixed names
    // The company data, as it was backed up.
    QList<QPair<QString, QString>> company;
};
// Reads a backup file into folder (which it fills) and verifies it: the
// manifest, every member's size and SHA-256, the database's integrity check
// and the counts. Throws AppError with the reason for the owner.
Opened open(const QString& path, const QString& passphrase, const QString& folder);
// The same, for a file already in memory (the fuzz harness).
Opened openBytes(const QByteArray& bytes, const QString& passphrase, const QString& folder);
} // namespace ShopBackup
