#pragma once

#include <QByteArray>
#include <QString>

namespace BodyDecoding
{
// Undoes a Content-Encoding of "gzip", "x-gzip", "deflate" or "br" (several
// codings listed in order are undone in reverse). Identity and unknown codings
// leave the bytes as they are. A corrupt body throws AppError.
QByteArray decodeContent(const QByteArray& body, const QByteArray& contentEncoding);

// The body as text, by the charset parameter of the Content-Type; Latin-1
// when there is none or the charset is unknown.
QString decodeText(const QByteArray& body, const QByteArray& contentType);
} // namespace BodyDecoding
