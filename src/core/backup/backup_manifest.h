#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What a shop holds, counted the same way in the live data, in a backup's
// manifest and in the copy read back from it.
struct ShopCounts {
    qint64 items = 0;
    qint64 queuedReceipts = 0;
    qint64 closedDays = 0;
    qint64 invoices = 0;
    qint64 clients = 0;
    bool operator==(const ShopCounts&) const = default;
};

// The manifest of a whole-shop backup, "manifest.json", the archive's first
// member:
//   {"formatVersion": 1, "schemaVersion": 0, "appVersion": "0.1.0",
//    "createdAt": "2027-01-02T07:00:00", "counts": {"items", "queuedReceipts",
//    "closedDays", "invoices", "clients"},
//    "members": [{"name", "size", "sha256"}, ...]}
// schemaVersion is the preference database's user_version.
struct BackupManifest {
    static constexpr int FormatVersion = 1;
    // The largest manifest read.
    static constexpr qint64 MaxBytes = 64 * 1024;

    struct Member {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // lower-case hex
    };

    int formatVersion = FormatVersion;
    int schemaVersion = 0;
    QString appVersion;
    QDateTime createdAt; // local time, to the second
    ShopCounts counts;
    QList<Member> members;

    const Member* member(const QString& name) const;
    QByteArray toJson() const;
    // Throws AppError (in Italian, for the owner) on anything but a manifest
    // of this shape; a newer format or schema than this build knows is
    // refused with its own message.
    static BackupManifest fromJson(const QByteArray& bytes, int knownSchemaVersion);
};
