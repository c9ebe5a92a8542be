#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Passphrase protection of a backup file carried away from the shop. The
// file is the plain archive sealed with libsodium's secretstream
// (XChaCha20-Poly1305) under a key derived from the passphrase with
// crypto_pwhash (Argon2id):
//
//   "LZBKCR1\n" | opslimit (u64 LE) | memlimit (u64 LE) | salt (16) |
//   secretstream header (24) | chunks of 64 KiB + 17 bytes, the last one
//   shorter and tagged final
//
// A file cut short, a chunk changed or a wrong passphrase all fail the
// authentication; nothing read from such a file is used.
namespace BackupCrypto
{
constexpr qint64 ChunkBytes = 64 * 1024;

// Whether the bytes start like a protected backup.
bool looksEncrypted(const QByteArray& head);
int headerBytes();

// What the key derivation costs: crypto_pwhash's opslimit and memlimit.
struct Cost {
    quint64 ops;
    quint64 mem;
};
// What a backup is sealed with (libsodium's "moderate": about a second and
// 256 MiB), and the least a file may ask for.
Cost backupCost();
Cost leastCost();

// Seals all of in (read to its end) into out. Throws AppError.
void encrypt(QIODevice& in, QIODevice& out, const QString& passphrase, Cost cost = backupCost());
// Opens a protected backup read from in into out, at most maxPlainBytes of
// plain text. Throws AppError with the reason for the owner: a missing or
// wrong passphrase, a damaged or truncated file.
void decrypt(QIODevice& in, QIODevice& out, const QString& passphrase, qint64 maxPlainBytes);
} // namespace BackupCrypto
