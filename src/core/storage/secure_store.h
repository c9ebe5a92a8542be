#pragma once

#include "secure_backend.h"

#include <QStringList>
#include <memory>

// The secure credential store shared by every screen: portal credentials and
// company identity. All operations are asynchronous.
class SecureStore
{
public:
    // The shared store; its backend is the platform keychain unless a test
    // installed another one with setBackend().
    static SecureStore& instance();
    static void setBackend(std::unique_ptr<SecureBackend> backend);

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

private:
    explicit SecureStore(std::unique_ptr<SecureBackend> backend);
    std::unique_ptr<SecureBackend> m_backend;
};
