// The stored catalogue texts, through the reader of each of their shapes
// (chosen by the first byte). A text that reads writes back to one that reads
// again and writes the same.
#include "catalogue/catalogue_json.h"
#include "fuzz_check.h"

namespace
{
const QString key = QStringLiteral("fuzz");

template <typename Read, typename Write> void roundTrip(const QString& text, Read read, Write write)
{
    QString once;
    try {
        once = write(read(key, text));
    } catch (const AppError&) {
        return;
    }
    // The store keeps the text as UTF-8: it must pass unchanged.
    const QString stored = QString::fromUtf8(once.toUtf8());
    FUZZ_EQUAL(stored, once);
    FUZZ_EQUAL(write(read(key, stored)), once);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    using namespace CatalogueJson;
    switch (data[0] % 5) {
    case 0:
        roundTrip(text, readStringList, writeStringList);
        break;
    case 1:
        roundTrip(text, readStringLists, writeStringLists);
        break;
    case 2:
        roundTrip(text, readPrices, writePrices);
        break;
    case 3:
        roundTrip(text, readStrings, writeStrings);
        break;
    default:
        roundTrip(text, readIntegers, writeIntegers);
        break;
    }
    return 0;
}
