#pragma once

#include "sales/cart.h"
#include "storage/preference_store.h"
#include "test_env.h"

// A test's own data folder with an empty cart on its preference store. The
// cart goes first, so none of its writes outlives the folder.
struct CartFixture {
    TestDataRoot root;
    Cart cart{root.prefs()};
};
