#pragma once

#include <QByteArray>
#include <QString>

namespace BodyDecoding
{
// The most the client reads of one answer, as sent and once decoded. The
// largest answers are a month of receipts (perPage 10000, about 250 bytes
// each) and an invoice file (the exchange system takes at most 5 MB): 16 MiB
// leaves room for both and keeps a till's memory safe from a runaway or
// hostile answer, or a small compressed body that unpacks to gigabytes.
constexpr qsizetype maxBodyBytes = 16 * 1024 * 1024;

// The failure text of an answer past maxBodyBytes.
QString tooLargeText();

// Undoes a Content-Encoding of "gzip", "x-gzip", "deflate" or "br" (several
// codings listed in order are undone in reverse). Identity and unknown codings
// leave the bytes as they are. A corrupt body, or one that unpacks past
// maxBodyBytes, throws AppError.
QByteArray decodeContent(const QByteArray& body, const QByteArray& contentEncoding);

// The body as text, by the charset parameter of the Content-Type; Latin-1
// when there is none or the charset is unknown.
QString decodeText(const QByteArray& body, const QByteArray& contentType);
} // namespace BodyDecoding
