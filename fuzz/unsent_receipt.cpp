// A stored entry of the unsent queue. What reads writes back to a text that
// reads again to itself.
#include "sales/unsent_receipt.h"
#include "fuzz_check.h"

#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    // Local times of a till in Italy, daylight-saving gaps and folds included.
    setenv("TZ", "Europe/Rome", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto json = Fuzz::parseJson(data, size);
    if (json.is_discarded())
        return 0;
    nlohmann::ordered_json once;
    try {
        once = UnsentReceipt::fromJson(json).toJson();
    } catch (const AppError&) {
        return 0;
    }
    const UnsentReceipt back = UnsentReceipt::fromJson(nlohmann::ordered_json::parse(once.dump()));
    FUZZ_EQUAL(back.toJson(), once);
    (void)back.total();
    (void)back.vatCodesToSend({});
    (void)paymentCodeForLabel(back.paymentMethod);
    return 0;
}
