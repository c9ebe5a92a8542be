#pragma once

#include <QString>

// Operator PINs are kept only as Argon2id strings made by libsodium
// (crypto_pwhash_str_alg): the salt and the cost travel inside the string, so
// a stored PIN can be checked later even after the costs here change.
namespace PinHash
{
// Empty when the PIN is acceptable (4 to 8 digits), else why not, in Italian.
QString refusal(const QString& pin);
// The Argon2id string of the PIN; AppError when libsodium cannot make it.
QString hash(const QString& pin);
// True when the PIN matches the stored string; false for any other string.
bool verify(const QString& stored, const QString& pin);
} // namespace PinHash
