#pragma once

#include "record_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The frames of a box file. A frame is
//   length L (4 bytes, counting the whole frame, at least 8)
//   key: 0 + 4-byte unsigned integer, or 1 + byte count n + n UTF-8 bytes
//   value bytes (none in a deletion frame)
//   CRC-32 of bytes 0 .. L-5
// with every integer little-endian.
namespace BoxFrame
{
constexpr qsizetype MinLength = 8;

// CRC-32 as used by the frames: IEEE 802.3 polynomial, reflected, initial
// value and final XOR 0xFFFFFFFF.
quint32 checksum(QByteArrayView data);

// A whole frame; valueBytes empty means a deletion frame. Throws AppError for
// a text key longer than 255 bytes.
QByteArray encode(const BoxKey& key, const std::optional<QByteArray>& valueBytes);

struct Parsed {
    BoxKey key;
    qsizetype length; // whole frame
    qsizetype valueStart; // offset of the value inside the frame
    qsizetype valueSize; // 0 for a deletion frame
    bool deleted() const { return valueSize == 0; }
};

// The frame at data[pos]; nullopt when it is shorter than 8 bytes, runs past
// the end of data, fails its check sum or holds no valid key. problem then
// says which.
std::optional<Parsed> parse(QByteArrayView data, qsizetype pos, QString* problem);

// The offset of the first whole frame (check sum holding) at or after from,
// or data.size() when there is none: where reading resumes after damage.
qsizetype nextFrame(QByteArrayView data, qsizetype from);
} // namespace BoxFrame
