#include "pin_hash.h"

#include "common/app_error.h"

#include <sodium.h>

namespace
{
void ensureSodium()
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("Libreria crittografica non disponibile"));
}

// The PIN's bytes, wiped when they are no longer needed.
struct PinBytes {
    explicit PinBytes(const QString& pin)
        : bytes(pin.toUtf8())
    {
    }
    ~PinBytes() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};
} // namespace

namespace PinHash
{
QString refusal(const QString& pin)
{
    if (pin.size() < 4 || pin.size() > 8)
        return QStringLiteral("Il PIN deve avere da 4 a 8 cifre");
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("Il PIN può contenere solo cifre");
    return {};
}

QString hash(const QString& pin)
{
    ensureSodium();
    PinBytes secret(pin);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.bytes.constData(), size_t(secret.bytes.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw AppError(QStringLiteral("Impossibile proteggere il PIN: memoria insufficiente"));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& pin)
{
    ensureSodium();
    const QByteArray text = stored.toLatin1();
    if (!text.startsWith("$argon2id$"))
        return false;
    PinBytes secret(pin);
    return crypto_pwhash_str_verify(text.constData(), secret.bytes.constData(), size_t(secret.bytes.size())) == 0;
}
} // namespace PinHash
