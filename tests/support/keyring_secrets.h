#pragma once

#include <QString>

// Writes one secret into the session's keyring under the application's
// service name, straight through QtKeychain, so that an application started
// afterwards finds it. Returns an empty text on success, else the error.
QString writeKeyringSecret(
    const QString& key, const QString& value, const QString& service = QStringLiteral("Lirenza"));
