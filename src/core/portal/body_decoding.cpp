#include "body_decoding.h"

#include "common/app_error.h"

#include <QList>
#include <QStringDecoder>
#include <brotli/decode.h>
#include <zlib.h>

namespace
{
struct TooLarge {
};

// windowBits: 15 + 32 detects a gzip or zlib header, -15 reads a raw stream.
std::optional<QByteArray> inflateWith(const QByteArray& input, int windowBits)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (out.size() > BodyDecoding::maxBodyBytes) {
            inflateEnd(&stream);
            throw TooLarge{};
        }
        // Concatenated gzip members follow each other.
        if (rc == Z_STREAM_END && stream.avail_in > 0 && windowBits > 0)
            rc = inflateReset(&stream) == Z_OK ? Z_OK : Z_STREAM_END;
    } while (rc != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> brotliDecode(const QByteArray& input)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    QByteArray out;
    size_t availIn = size_t(input.size());
    auto nextIn = reinterpret_cast<const uint8_t*>(input.constData());
    BrotliDecoderResult result;
    do {
        uint8_t buffer[16384];
        size_t availOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        result = BrotliDecoderDecompressStream(state, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - availOut));
        if (out.size() > BodyDecoding::maxBodyBytes) {
            BrotliDecoderDestroyInstance(state);
            throw TooLarge{};
        }
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}
} // namespace

namespace BodyDecoding
{
QString tooLargeText()
{
    return QStringLiteral("Risposta del portale troppo grande (oltre %1 MB), scartata")
        .arg(maxBodyBytes / (1024 * 1024));
}

QByteArray decodeContent(const QByteArray& body, const QByteArray& contentEncoding)
{
    QByteArray data = body;
    const QList<QByteArray> codings = contentEncoding.split(',');
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        std::optional<QByteArray> decoded = data;
        try {
            if (coding == "gzip" || coding == "x-gzip") {
                decoded = inflateWith(data, 15 + 32);
            } else if (coding == "deflate") {
                // Servers send both the zlib-wrapped and the raw form.
                decoded = inflateWith(data, 15);
                if (!decoded)
                    decoded = inflateWith(data, -15);
            } else if (coding == "br") {
                decoded = brotliDecode(data);
            }
        } catch (const TooLarge&) {
            throw AppError(tooLargeText());
        }
        if (!decoded)
            throw AppError(QStringLiteral("Risposta compressa non leggibile (%1)").arg(QString::fromLatin1(coding)));
        data = *decoded;
    }
    return data;
}

QString decodeText(const QByteArray& body, const QByteArray& contentType)
{
    QByteArray charset;
    for (const QByteArray& param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}
} // namespace BodyDecoding
