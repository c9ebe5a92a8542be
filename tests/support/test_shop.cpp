/*
 * Composes the application on test stores with the simulated portal and rebuilds it on request.
 * The credentials are stored before the first context is made, and a restart keeps stores, portal
 * and scripted screens while replacing only the context.
 */
#include "test_shop.h"

TestShop::TestShop(PreferenceStore* own, int portalTimeoutSeconds, bool memorySecrets)
    : root(memorySecrets)
    , portal(root.secure(), portalTimeoutSeconds)
    , m_own(own)
{
    portal.storeValidCredentials();
    app = std::make_unique<AppContext>(prefs(), root.secure(), root.records());
}

TestShop::~TestShop()
{
    app.reset();
}

void TestShop::useScreens()
{
    m_screens = true;
    sale().checkout().setUi(&ui);
    sale().invoices().setUi(&ui);
}

void TestShop::restart(bool recover)
{
    // The old context goes first; assigning directly would build the new one while the old still
    // used the same stores.
    app.reset();
    app = std::make_unique<AppContext>(prefs(), root.secure(), root.records());
    // The new context knows nothing of the scripted screens, and recovery may need them, so they
    // are set before it runs.
    if (m_screens)
        useScreens();
    if (recover)
        sale().recoverAtStart();
}
