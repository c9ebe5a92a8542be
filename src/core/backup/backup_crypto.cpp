/*
 * Seals a byte stream under a passphrase and opens it again, chunk by chunk, so a backup of any
 * size passes through a few small buffers. encrypt writes the header fields and then the sealed
 * chunks; decrypt reads the same fields in the same order and derives the same key from them. The
 * stream state ties each chunk to the ones before it, so chunks open only in the order they were
 * sealed. decrypt writes out each chunk once it is authenticated, so when it throws, out may
 * already hold part of the text and the caller must discard it.
 */
#include "backup_crypto.h"

#include "common/app_error.h"

#include <QIODevice>
#include <QtEndian>
#include <array>
#include <sodium.h>
#include <vector>

namespace
{
constexpr char kMagic[8] = {'L', 'Z', 'B', 'K', 'C', 'R', '1', '\n'};
// 65536 + 17 = 65553 bytes. decrypt has to read in exactly these steps, since a sealed chunk
// authenticates only as a whole.
constexpr qint64 kCipherChunk = BackupCrypto::ChunkBytes + crypto_secretstream_xchacha20poly1305_ABYTES;

// What a file may ask of the key derivation: enough for what we write, and
// no more, so a crafted header cannot make the till spend gigabytes.
constexpr quint64 kMaxOps = crypto_pwhash_OPSLIMIT_SENSITIVE;
// backupCost asks for exactly this much memory: raising it there without raising this limit would
// make decrypt refuse the files encrypt writes.
constexpr quint64 kMaxMem = crypto_pwhash_MEMLIMIT_MODERATE;

void ensureSodium()
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("Libreria di cifratura non disponibile"));
}

// The key, wiped when it goes.
struct Key {
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The same passphrase, salt and costs give the same key, which is why the header carries the last
// three in clear.
void derive(Key& key, const QString& passphrase, const unsigned char* salt, quint64 ops, quint64 mem)
{
    QByteArray utf8 = passphrase.toUtf8();
    const int rc = crypto_pwhash(key.bytes.data(), key.bytes.size(), utf8.constData(), quint64(utf8.size()), salt, ops,
        size_t(mem), crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is checked, so the copy of the passphrase is gone on the failing
    // path too.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw AppError(QStringLiteral("Memoria insufficiente per aprire il backup protetto"));
}

void writeAll(QIODevice& out, const void* data, qint64 size)
{
    // A short write counts as a failure, just like -1.
    if (out.write(static_cast<const char*>(data), size) != size)
        throw AppError(QStringLiteral("Scrittura del backup non riuscita: %1").arg(out.errorString()));
}

// A device may hand over less than was asked for, so this reads on until size is reached or
// nothing more comes. Callers take a shorter result as the end of the input.
QByteArray readUpTo(QIODevice& in, qint64 size)
{
    QByteArray bytes;
    while (bytes.size() < size) {
        const QByteArray part = in.read(size - bytes.size());
        if (part.isEmpty())
            break;
        bytes += part;
    }
    return bytes;
}

AppError damaged()
{
    return AppError(QStringLiteral("Il backup è danneggiato o incompleto: non si può leggere."));
}
} // namespace

namespace BackupCrypto
{
int headerBytes()
{
    // 8 + 16 + 16 + 24 = 64 bytes; the literal 16 is the two u64 costs.
    return int(sizeof kMagic) + 16 + crypto_pwhash_SALTBYTES + crypto_secretstream_xchacha20poly1305_HEADERBYTES;
}

bool looksEncrypted(const QByteArray& head)
{
    // kMagic has no closing zero, so its length must be given.
    return head.startsWith(QByteArray::fromRawData(kMagic, sizeof kMagic));
}

Cost backupCost()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

Cost leastCost()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void encrypt(QIODevice& in, QIODevice& out, const QString& passphrase, Cost cost)
{
    ensureSodium();
    const quint64 ops = cost.ops;
    const quint64 mem = cost.mem;
    std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
    // A new salt for each file: the same passphrase gives a different key every time.
    randombytes_buf(salt.data(), salt.size());
    Key key;
    derive(key, passphrase, salt.data(), ops, mem);

    crypto_secretstream_xchacha20poly1305_state state;
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_HEADERBYTES> header{};
    // This fills header, so it must come before header is written out.
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.bytes.data());
    writeAll(out, kMagic, sizeof kMagic);
    uchar number[8];
    qToLittleEndian<quint64>(ops, number);
    writeAll(out, number, 8);
    qToLittleEndian<quint64>(mem, number);
    writeAll(out, number, 8);
    writeAll(out, salt.data(), qint64(salt.size()));
    writeAll(out, header.data(), qint64(header.size()));

    std::vector<unsigned char> sealed(static_cast<size_t>(kCipherChunk));
    // Read one chunk ahead, so the last one (even an empty one) carries the
    // final tag.
    QByteArray chunk = readUpTo(in, ChunkBytes);
    for (;;) {
        // An input of exactly 65536 bytes gives one final chunk, because the read ahead finds
        // nothing; 100000 bytes give a chunk of 65536 and a final one of 34464. A short chunk is
        // already the end, so nothing is read after it.
        const QByteArray next = chunk.size() == ChunkBytes ? readUpTo(in, ChunkBytes) : QByteArray();
        const bool last = chunk.size() < ChunkBytes || next.isEmpty();
        unsigned long long length = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, sealed.data(), &length,
            reinterpret_cast<const unsigned char*>(chunk.constData()), quint64(chunk.size()), nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        writeAll(out, sealed.data(), qint64(length));
        if (last)
            break;
        chunk = next;
    }
    sodium_memzero(&state, sizeof state);
}

void decrypt(QIODevice& in, QIODevice& out, const QString& passphrase, qint64 maxPlainBytes)
{
    ensureSodium();
    const QByteArray head = readUpTo(in, headerBytes());
    // Checked before the length, so a foreign file is named as such however short it is, and only
    // a file that starts rightly but breaks off counts as damaged.
    if (!looksEncrypted(head))
        throw AppError(QStringLiteral("Il file non è un backup protetto di Lirenza."));
    if (head.size() < headerBytes())
        throw damaged();
    if (passphrase.isEmpty())
        throw AppError(QStringLiteral("Questo backup è protetto da una passphrase: inseriscila per leggerlo."));
    const auto* p = reinterpret_cast<const uchar*>(head.constData()) + sizeof kMagic;
    const quint64 ops = qFromLittleEndian<quint64>(p);
    const quint64 mem = qFromLittleEndian<quint64>(p + 8);
    // These numbers are read before anything is authenticated, so their range is checked before
    // derive allocates mem bytes.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > kMaxOps || mem < crypto_pwhash_MEMLIMIT_MIN || mem > kMaxMem)
        throw damaged();
    Key key;
    derive(key, passphrase, p + 16, ops, mem);

    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, p + 16 + crypto_pwhash_SALTBYTES, key.bytes.data())
        != 0)
        throw damaged();
    std::vector<unsigned char> plain(static_cast<size_t>(ChunkBytes));
    qint64 written = 0;
    for (bool first = true;; first = false) {
        const QByteArray sealed = readUpTo(in, kCipherChunk);
        if (sealed.size() < crypto_secretstream_xchacha20poly1305_ABYTES)
            throw damaged(); // ends without its final chunk
        unsigned long long length = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &length, &tag,
                reinterpret_cast<const unsigned char*>(sealed.constData()), quint64(sealed.size()), nullptr, 0)
            != 0) {
            // The first chunk is where a wrong key shows: it cannot be told
            // from a change of that chunk, and a wrong passphrase is by far
            // the likelier.
            if (first)
                throw AppError(QStringLiteral("Passphrase errata: il backup non si può aprire."));
            throw damaged();
        }
        written += qint64(length);
        // Tested before the write, so out receives at most maxPlainBytes.
        if (written > maxPlainBytes)
            throw AppError(QStringLiteral("Il backup è più grande di quanto un backup di Lirenza possa essere."));
        writeAll(out, plain.data(), qint64(length));
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            // This catches bytes after a full-sized final chunk. After a shorter one they would be
            // read together with it and fail its authentication.
            if (!in.atEnd())
                throw damaged(); // bytes after the end
            break;
        }
        // encrypt makes every chunk but the final one full, so a short one without the final tag
        // is refused.
        if (sealed.size() < kCipherChunk)
            throw damaged();
    }
}
} // namespace BackupCrypto
