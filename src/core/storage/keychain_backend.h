#pragma once

#include "secure_backend.h"

// Secrets in the platform's credential store through QtKeychain, under the
// service name "Lirenza". Without a credential store (a Linux box with no
// Secret Service) reads find nothing, removals do nothing and writes fail
// with an Italian message: secrets never fall back to a plain file. Every
// keychain call is bounded; a call that never answers counts as no keychain.
class KeychainBackend : public SecureBackend
{
public:
    explicit KeychainBackend(QString service = QStringLiteral("Lirenza"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Whether a credential store answers (probed once). The probe asks the
    // session bus and waits for its answers on the event loop.
    QCoro::Task<bool> probe();
    // The same, blocking until the bus answers (a demo start, before any window).
    bool available();

private:
    QString m_service;
    void setProbed(bool available);
    bool m_probed = false;
    bool m_available = false;
};
