// The stored invoice records: an invoice of "fatture_trasmesse" (with its
// client and VAT buckets), a client on its own and an issued invoice as the
// portal lists it. Each reads back from what it writes.
#include "fuzz_check.h"
#include "invoices/fattura.h"

namespace
{
template <typename T> void roundTrip(const nlohmann::ordered_json& json)
{
    T value;
    try {
        value = T::fromJson(json);
    } catch (const std::exception&) {
        return; // AppError or the JSON reader's own type error
    }
    const auto stored = nlohmann::ordered_json::parse(value.toJson().dump());
    FUZZ_EQUAL(T::fromJson(stored), value);
    FUZZ_EQUAL(T::fromJson(stored).toJson(), value.toJson());
}
} // namespace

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
    roundTrip<Fattura>(json);
    roundTrip<Client>(json);
    roundTrip<VatBucket>(json);
    try {
        const FatturaInviata inviata = FatturaInviata::fromJson(json);
        (void)inviata;
    } catch (const std::exception&) {
    }
    return 0;
}
