#pragma once

// The adapters a box of the application reads with: the client records.

#include "invoices/client_adapters.h"
#include "storage/record_store.h"

namespace Fuzz
{
inline const AdapterRegistry& clientAdapters()
{
    static RecordStore* store = [] {
        auto* s = new RecordStore;
        registerClientAdapters(*s);
        return s;
    }();
    return store->adapters();
}
} // namespace Fuzz
