/*
 * Builds the request for two status bytes and reduces the answer to one condition, the offline
 * cause byte coming before the paper byte just as it was asked for.
 */
#include "printer_status.h"

namespace PrinterStatus
{
namespace
{
constexpr char kDle = 0x10;
constexpr char kEot = 0x04;
// Bits every status byte carries: 1 and 4 set, 0 and 7 clear.
constexpr quint8 kFixedMask = 0x93;
constexpr quint8 kFixedBits = 0x12;

constexpr quint8 kCoverOpen = 0x04; // offline cause
constexpr quint8 kStoppedByPaperEnd = 0x20; // offline cause
constexpr quint8 kErrorOccurred = 0x40; // offline cause
constexpr quint8 kPaperEnd = 0x60; // roll paper sensor

bool isStatusByte(char byte)
{
    // An open cover gives 0x16, and 0x16 & 0x93 is 0x12, so it passes; 0x00 does not.
    return (quint8(byte) & kFixedMask) == kFixedBits;
}
} // namespace

QByteArray request()
{
    const char bytes[] = {kDle, kEot, 2, kDle, kEot, 4};
    return QByteArray(bytes, sizeof bytes);
}

std::optional<Condition> read(const QByteArray& answer)
{
    if (answer.size() != AnswerSize || !isStatusByte(answer[0]) || !isStatusByte(answer[1]))
        return std::nullopt;
    const quint8 offline = quint8(answer[0]);
    const quint8 paper = quint8(answer[1]);
    if (offline & kCoverOpen)
        return Condition::CoverOpen;
    // Comes after the cover test, so an open cover wins when both are reported.
    if ((paper & kPaperEnd) || (offline & kStoppedByPaperEnd))
        return Condition::PaperOut;
    if (offline & kErrorOccurred)
        return Condition::Error;
    return Condition::Ready;
}

} // namespace PrinterStatus
