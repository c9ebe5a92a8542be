#include "startup_maintenance.h"

#include "preference_store.h"
#include "secure_store.h"

#include <cstdio>

QCoro::Task<> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure)
{
    const auto firstLaunch = prefs.getBool(QStringLiteral("first_launch"));
    if (!firstLaunch || *firstLaunch) {
        co_await secure.deleteAll();
        prefs.clear();
        prefs.setBool(QStringLiteral("first_launch"), false);
        std::printf("🔹 Storage & Prefs cleared on first install\n");
    } else {
        std::printf("✅ Storage & Prefs retained on the same device\n");
    }
    std::fflush(stdout);
}
