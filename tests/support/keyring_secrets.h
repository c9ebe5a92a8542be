#pragma once

#include <QString>
#include <optional>

// Writes one secret into the session's keyring under the application's
// service name, straight through QtKeychain, so that an application started
// afterwards finds it. Returns an empty text on success, else the error.
QString writeKeyringSecret(
    const QString& key, const QString& value, const QString& service = QStringLiteral("Lirenza"));

// Reads one secret back from the session's keyring; nullopt when absent.
// error (if given) is set when the keyring could not be asked.
std::optional<QString> readKeyringSecret(
    const QString& key, QString* error = nullptr, const QString& service = QStringLiteral("Lirenza"));

// Deletes one secret from the session's keyring (absent is fine); empty on success.
QString removeKeyringSecret(const QString& key, const QString& service = QStringLiteral("Lirenza"));
