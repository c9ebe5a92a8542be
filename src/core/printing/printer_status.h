#pragma once

#include "common/app_error.h"

#include <QByteArray>
#include <optional>

// A print job that did not reach the paper, or whose printer reported a
// condition that stops printing. The checkout tells the cashier which one it
// was, so the receipt can be printed again.
class PrintFailure : public AppError
{
public:
    enum class Kind {
        Interrupted, // the connection ended before the job was all taken
        PaperOut,
        CoverOpen,
        PrinterError, // the printer reports an error of its own
        NoAnswer, // no answer to the status request within its bound
        BadAnswer, // an answer that is not a status byte
    };
    PrintFailure(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The ESC/POS real-time status requests sent after each job: DLE EOT 2 (the
// offline cause: cover, paper end, error) and DLE EOT 4 (the roll paper
// sensor). A printer answers each with one byte as soon as it receives it,
// after the bytes before it, so an answer also tells that the whole job
// arrived.
namespace PrinterStatus
{
QByteArray request();
// Bytes of the answer to request().
constexpr int AnswerSize = 2;

enum class Condition { Ready, PaperOut, CoverOpen, Error };
// The condition the two answer bytes report; none when they are not
// status bytes (bits 1 and 4 set, bits 0 and 7 clear).
std::optional<Condition> read(const QByteArray& answer);

} // namespace PrinterStatus
