#pragma once

#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class PreferenceStore;
class SecureBackend;
class SecureStore;

// The demo mode (`lirenza --demo`): the portal simulator, with a CA made for
// this run only, a virtual receipt printer and an RT printer run as a child
// process on loopback; the data live in a folder of their own and the secrets
// under a keyring service of their own, so demo takings never mix with real
// ones. The simulator's settings reach this process only, through its
// environment.
class DemoMode
{
public:
    DemoMode();
    ~DemoMode();

    static bool requested(const QStringList& arguments);
    // Set once at start; the app bar shows the DEMO mark from it.
    static bool isActive();

    // Moves every data folder below "demo/" (of LIRENZA_DATA_ROOT when set,
    // else of the application data folder) and returns the backend of the
    // secure store: the demo keyring service, or memory without a keyring.
    // Runs before any store opens.
    std::unique_ptr<SecureBackend> enterDataFolder();
    // Starts the simulator and points the installation settings at it.
    QCoro::Task<> startSimulator();
    // After the first-start wipe: the demo credentials the simulator accepts,
    // the demo company (kept when edited) and the printers.
    QCoro::Task<> seed(PreferenceStore& prefs, SecureStore& secure);

    static constexpr const char* fiscalCode = "DMOLRZ80A01F205X";
    static constexpr const char* pin = "20262026";
    static constexpr const char* password = "Demo!Lirenza26";
    static constexpr const char* vatNumber = "01234567897";
    static constexpr const char* keyringService = "Lirenza-demo";

private:
    static QString simulatorProgram();
    static QString simulatorDataDir();
    // The demo company as the portal knows it (the fiscal-data answer), so
    // that receipts, invoices and the archive name the same shop.
    static QString simulatorFiscalData();

    // The run's CA, made anew at every start: a folder of the demo data,
    // removed when the demo ends.
    QString m_certDir;
    // The simulated portal's documents: kept with the demo data, so the
    // archive and the numbering go on across restarts.
    QString m_documentsFile;
    std::unique_ptr<QProcess> m_simulator;
};
