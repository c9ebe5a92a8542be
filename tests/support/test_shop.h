#pragma once

#include "app_context.h"
#include "portal_sim_harness.h"
#include "sales/sale_context.h"
#include "scripted_screens.h"
#include "test_env.h"

#include <memory>

// A test's own data folder and stores with the app context on them, for
// tests that need no portal.
struct TestContext {
    TestDataRoot root;
    AppContext app{root.prefs(), root.secure(), root.records()};
};

// One shop for a test, composed as the start sequence composes the
// application: its own data folder and stores (TestDataRoot), the portal
// simulator with valid credentials stored, and the app context on those
// stores, with the sale screens answered by a script (ui) once useScreens()
// is called. A test file adds what its cases need (printers, helpers) in a
// struct of its own derived from this one.
struct TestShop {
    TestDataRoot root;
    PortalSimHarness portal;
    ScriptedScreens ui;
    std::unique_ptr<AppContext> app;

    // own: a preference store of the test's own (a small disk) for the whole
    // context in place of the folder's.
    explicit TestShop(PreferenceStore* own = nullptr,
        int portalTimeoutSeconds = PortalSimHarness::generousTimeoutSeconds, bool memorySecrets = true);
    virtual ~TestShop();

    AppContext& context() { return *app; }
    SaleContext& sale() { return app->sale(); }
    Catalogue& catalogue() { return app->catalogue(); }
    PreferenceStore& prefs() { return m_own ? *m_own : root.prefs(); }

    // The checkout and the invoices ask ui from now on (and again after a restart).
    void useScreens();
    // Builds the context again on the same stores (a restart of the
    // application) and runs its start-up recovery; recover false leaves it
    // to the test.
    void restart(bool recover = true);

private:
    PreferenceStore* m_own;
    bool m_screens = false;
};
