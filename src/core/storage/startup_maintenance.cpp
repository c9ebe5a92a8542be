#include "startup_maintenance.h"

#include "common/app_error.h"
#include "error_log.h"
#include "preference_store.h"
#include "secure_store.h"

#include <cstdio>

namespace
{
const QString kFirstLaunch = QStringLiteral("first_launch");

// The secure-store keys a portal login needs: any of them stored means the
// shop has been set up on this machine.
const QStringList& credentialKeys()
{
    static const QStringList keys{QStringLiteral("codiceFiscale"), QStringLiteral("password"),
        QStringLiteral("codicePin"), QStringLiteral("partitaIVA")};
    return keys;
}
} // namespace

QString firstUseSetupKey()
{
    return QStringLiteral("prima_configurazione_da_fare");
}

QCoro::Task<bool> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure)
{
    const auto row = prefs.storedRow(kFirstLaunch);
    if (row && row->type == QLatin1String("bool") && row->value == QLatin1String("false")) {
        std::printf("✅ Storage & Prefs retained on the same device\n");
        std::fflush(stdout);
        co_return false;
    }
    // Only a store that holds nothing else, with no credentials stored, is a
    // new install. A missing or damaged flag beside other data is repaired
    // and nothing is wiped.
    QStringList others = prefs.keys() + prefs.unreadableKeys();
    others.removeAll(kFirstLaunch);
    bool credentialsStored = false;
    try {
        for (const QString& key : credentialKeys()) {
            const auto value = co_await secure.read(key);
            credentialsStored = credentialsStored || (value && !value->isEmpty());
        }
    } catch (const std::exception& e) {
        // Credentials that cannot be read may still be there: never wipe them blindly.
        logErrorToFile(errorText(e), std::nullopt);
        credentialsStored = true;
    }
    if (!others.isEmpty() || credentialsStored) {
        const QString found
            = row ? QStringLiteral("tipo \"%1\", valore \"%2\"").arg(row->type, row->value) : QStringLiteral("assente");
        logErrorToFile(QStringLiteral("Indicatore di primo avvio \"first_launch\" non valido (%1) in un archivio con "
                                      "%2 altre chiavi%3: ripristinato a false, nessun dato cancellato.")
                           .arg(found, QString::number(others.size()),
                               credentialsStored ? QStringLiteral(" e credenziali salvate") : QString()),
            std::nullopt);
        prefs.setBool(kFirstLaunch, false);
        std::printf("⚠️ Storage & Prefs retained: first_launch repaired\n");
        std::fflush(stdout);
        co_return false;
    }
    co_await secure.deleteAll();
    prefs.clear();
    prefs.setBool(kFirstLaunch, false);
    std::printf("🔹 Storage & Prefs cleared on first install\n");
    std::fflush(stdout);
    co_return true;
}
