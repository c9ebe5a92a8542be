#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class MemoryBackend;
class PreferenceStore;
class RecordStore;
class SecureStore;

// Gives a test its own data folder and its own stores there:
// LIRENZA_DATA_ROOT points into a fresh temporary directory, the preference
// store opens in it on first use, the secure store has an in-memory backend
// (or the system keyring when asked) and the record store is there to open
// boxes in. Everything is put back when the object goes.
class TestDataRoot
{
public:
    explicit TestDataRoot(bool memorySecrets = true);
    ~TestDataRoot();

    QString path() const { return m_dir.path(); }
    QString documents() const;
    MemoryBackend* secrets() const { return m_secrets; }

    // The preference store at its usual path in this folder, opened on first use.
    PreferenceStore& prefs();
    // Closes the preference store; the next prefs() opens the file afresh
    // (a restart, or a file changed behind its back).
    void closePrefs();
    SecureStore& secure() { return *m_secure; }
    RecordStore& records() { return *m_records; }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousRoot;
    bool m_hadRoot = false;
    MemoryBackend* m_secrets = nullptr;
    std::unique_ptr<SecureStore> m_secure;
    std::unique_ptr<RecordStore> m_records;
    std::unique_ptr<PreferenceStore> m_prefs;
};

// Reads a whole file as UTF-8 text (empty when missing).
QString readTextFile(const QString& path);
