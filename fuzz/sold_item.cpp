// One stored line of "dailySales".
#include "takings/sold_item.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto json = Fuzz::parseJson(data, size);
    if (json.is_discarded())
        return 0;
    SoldItem item;
    try {
        item = SoldItem::fromJson(json);
    } catch (const AppError&) {
        return 0;
    }
    // Stored as text and read back, the line is the same line.
    const auto text = item.toJson().dump();
    FUZZ_EQUAL(SoldItem::fromJson(nlohmann::ordered_json::parse(text)), item);
    return 0;
}
