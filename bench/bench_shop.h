#pragma once

// The stores of a benchmark's data folder (LIRENZA_DATA_ROOT, set before)
// and the app context on them, composed as the start sequence composes the
// application; secrets in memory.
#include "app_context.h"
#include "sales/sale_context.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"

#include <memory>

namespace bench
{
struct Shop {
    SecureStore secure{std::make_unique<MemoryBackend>()};
    RecordStore records;
    PreferenceStore prefs{PreferenceStore::defaultPath()};
    AppContext app{prefs, secure, records};

    SaleContext& sale() { return app.sale(); }
};
} // namespace bench
