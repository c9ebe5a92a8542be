#pragma once

#include "backup/shop_backup.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class PreferenceStore;
class RecordStore;
class MemoryBackend;

// A shop on disk for the whole-shop backup: a preference database with a
// catalogue, queued receipts, closed days of this year and the last, an
// invoice and the takings; a "clients" box with two clients; an
// installation file; company data and portal credentials in memory secrets.
// Everything lives in a temporary folder of its own.
class ShopFixture
{
public:
    explicit ShopFixture(int items = 3);
    ~ShopFixture();

    QString root() const { return m_dir.path(); }
    QString prefsPath() const;
    QString boxFolder() const;
    QString boxPath() const;
    QString iniPath() const;
    PreferenceStore& prefs() { return *m_prefs; }
    MemoryBackend& secrets() { return *m_secrets; }

    // The sources a backup of this shop is made from, read now.
    ShopBackup::Sources sources() const;

    // Secrets that must never reach a backup.
    static QString portalPassword() { return QStringLiteral("Segreto-Portale-91"); }
    static QString portalPin() { return QStringLiteral("77123456"); }
    static QString fiscalCode() { return QStringLiteral("RSSMRA80A01H501U"); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<RecordStore> m_records;
    std::unique_ptr<MemoryBackend> m_secrets;
};

// Every row of a preference database as "key|type|value", sorted.
QStringList prefsRows(const QString& databasePath);
// A file's bytes (empty when missing).
QByteArray fileBytes(const QString& path);
