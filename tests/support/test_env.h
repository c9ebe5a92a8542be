#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class MemoryBackend;

// Gives a test its own data folder: LIRENZA_DATA_ROOT points into a fresh
// temporary directory, the shared preference store is reopened there, and
// the shared secure store gets an in-memory backend. Everything is put back
// when the object goes.
class TestDataRoot
{
public:
    explicit TestDataRoot(bool memorySecrets = true);
    ~TestDataRoot();

    QString path() const { return m_dir.path(); }
    QString documents() const;
    MemoryBackend* secrets() const { return m_secrets; }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousRoot;
    bool m_hadRoot = false;
    MemoryBackend* m_secrets = nullptr;
};

// Reads a whole file as UTF-8 text (empty when missing).
QString readTextFile(const QString& path);
