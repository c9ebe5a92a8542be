#include "box_frame.h"

#include "common/app_error.h"

#include <QtEndian>
#include <limits>
#include <zlib.h>

namespace BoxFrame
{
namespace
{
constexpr quint8 IntKey = 0;
constexpr quint8 TextKey = 1;
constexpr qsizetype ChecksumSize = 4;
} // namespace

quint32 checksum(QByteArrayView data)
{
    // zlib's crc32 is exactly this CRC; it takes lengths as uInt, so feed it in parts.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    qsizetype left = data.size();
    while (left > 0) {
        const uInt part = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, bytes, part);
        bytes += part;
        left -= part;
    }
    return quint32(crc);
}

QByteArray encode(const BoxKey& key, const std::optional<QByteArray>& valueBytes)
{
    QByteArray frame(4, '\0'); // length, filled in below
    if (key.isInt()) {
        frame.append(char(IntKey));
        char buf[4];
        qToLittleEndian(key.toInt(), buf);
        frame.append(buf, 4);
    } else {
        const QByteArray utf8 = key.toText().toUtf8();
        if (utf8.size() > 255)
            throw AppError(QStringLiteral("Chiave troppo lunga (massimo 255 byte): ") + key.toText());
        frame.append(char(TextKey));
        frame.append(char(quint8(utf8.size())));
        frame.append(utf8);
    }
    if (valueBytes)
        frame.append(*valueBytes);
    const qsizetype length = frame.size() + ChecksumSize;
    if (length > qsizetype(std::numeric_limits<quint32>::max()))
        throw AppError(QStringLiteral("Valore troppo grande per l'archivio"));
    qToLittleEndian(quint32(length), frame.data());
    char crc[4];
    qToLittleEndian(checksum(frame), crc);
    frame.append(crc, 4);
    return frame;
}

std::optional<Parsed> parse(QByteArrayView data, qsizetype pos, QString* problem)
{
    const qsizetype available = data.size() - pos;
    auto fail = [problem](const QString& why) -> std::optional<Parsed> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (available < 4)
        return fail(QStringLiteral("frame incompleto (%1 byte)").arg(available));
    const qsizetype length = qFromLittleEndian<quint32>(data.data() + pos);
    if (length < MinLength)
        return fail(QStringLiteral("lunghezza del frame %1 inferiore a 8").arg(length));
    if (length > available)
        return fail(QStringLiteral("il frame di %1 byte supera la fine del file").arg(length));
    const QByteArrayView frame = data.sliced(pos, length);
    const quint32 stored = qFromLittleEndian<quint32>(frame.data() + length - ChecksumSize);
    if (checksum(frame.first(length - ChecksumSize)) != stored)
        return fail(QStringLiteral("somma di controllo errata"));

    const qsizetype end = length - ChecksumSize; // the key and value lie in [4, end)
    if (end < 5)
        return fail(QStringLiteral("frame senza chiave"));
    const quint8 keyType = quint8(frame[4]);
    if (keyType == IntKey) {
        if (end < 9)
            return fail(QStringLiteral("chiave intera troncata"));
        const quint32 key = qFromLittleEndian<quint32>(frame.data() + 5);
        return Parsed{BoxKey(key), length, 9, end - 9};
    }
    if (keyType == TextKey) {
        if (end < 6 || end < 6 + qsizetype(quint8(frame[5])))
            return fail(QStringLiteral("chiave di testo troncata"));
        const qsizetype n = quint8(frame[5]);
        const BoxKey key(QString::fromUtf8(frame.sliced(6, n)));
        return Parsed{key, length, 6 + n, end - 6 - n};
    }
    return fail(QStringLiteral("tipo di chiave %1 sconosciuto").arg(keyType));
}

qsizetype nextFrame(QByteArrayView data, qsizetype from)
{
    // A false match needs a length that fits and a CRC-32 that holds by chance.
    for (qsizetype pos = from; pos + MinLength <= data.size(); ++pos)
        if (parse(data, pos, nullptr))
            return pos;
    return data.size();
}
} // namespace BoxFrame
