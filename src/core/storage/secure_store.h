#pragma once

#include "secure_backend.h"

#include <QStringList>
#include <memory>

// The secure credential store shared by every screen: portal credentials and
// company identity. All operations are asynchronous. The start sequence makes
// the application's one (the platform keychain; the demo may use memory) and
// hands it to the app context; tests make theirs on the memory backend.
class SecureStore
{
public:
    explicit SecureStore(std::unique_ptr<SecureBackend> backend);
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    // Every key the application writes; the first-install wipe deletes these.
    static const QStringList& knownKeys();

    QCoro::Task<std::optional<QString>> read(QString key);
    // The value, or the empty text when the key is absent.
    QCoro::Task<QString> readOrEmpty(QString key);
    // Every key in order, each empty when absent or unreadable; failure holds
    // the last error (empty when all were read).
    struct Readings {
        QStringList values;
        QString failure;
    };
    QCoro::Task<Readings> readAllOrEmpty(QStringList keys);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);
    QCoro::Task<> deleteAll();

    SecureBackend& backend() { return *m_backend; }
    // Another backend from now on (the demo, when its keyring stops answering).
    void replaceBackend(std::unique_ptr<SecureBackend> backend) { m_backend = std::move(backend); }

private:
    std::unique_ptr<SecureBackend> m_backend;
};
