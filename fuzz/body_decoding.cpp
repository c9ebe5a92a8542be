// An answer body with its Content-Encoding (the first line) and, read as a
// Content-Type, the same line for the text decoding. A body we compress
// ourselves must decode to what was compressed.
#include "portal/body_decoding.h"
#include "fuzz_check.h"

#include <zlib.h>

namespace
{
QByteArray gzip(const QByteArray& plain)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size())) + 32), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [header, body] = Fuzz::splitFirstLine(data, size);
    try {
        const QByteArray decoded = BodyDecoding::decodeContent(body, header);
        (void)BodyDecoding::decodeText(decoded, header);
    } catch (const AppError&) {
        // A corrupt body is refused with a message.
    }
    (void)BodyDecoding::decodeText(body, header);

    FUZZ_EQUAL(BodyDecoding::decodeContent(gzip(body), QByteArrayLiteral("gzip")), body);
    FUZZ_EQUAL(BodyDecoding::decodeContent(gzip(gzip(body)), QByteArrayLiteral("gzip, x-gzip")), body);
    return 0;
}
