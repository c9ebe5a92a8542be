// A value in the box encoding, read with the client adapters registered.
// Whatever reads must write back and read again to the same value.
#include "fuzz_check.h"
#include "record_support.h"

namespace
{
QByteArray rewrite(QByteArrayView bytes, bool* atEnd)
{
    RecordReader reader(Fuzz::clientAdapters(), bytes);
    const RecordValue value = reader.readValue();
    if (atEnd)
        *atEnd = reader.atEnd();
    RecordWriter writer(Fuzz::clientAdapters());
    writer.writeValue(value);
    return writer.bytes();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray once;
    try {
        once = rewrite(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), nullptr);
    } catch (const AppError&) {
        return 0; // refused with a message: what the box reports
    }
    bool atEnd = false;
    const QByteArray twice = rewrite(once, &atEnd);
    FUZZ_CHECK(atEnd);
    FUZZ_EQUAL(twice, once);
    return 0;
}
