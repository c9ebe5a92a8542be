#include "demo_mode.h"

#include "app_log.h"
#include "common/app_error.h"
#include "demo_history.h"
#include "storage/credential_age.h"
#include "storage/keychain_backend.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/storage_paths.h"

#include <QCoreApplication>
#include <QCoroIODevice>
#include <QCoroProcess>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cstdio>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace
{
bool g_active = false;

// Bound of the simulator's start: making its CA runs openssl twice.
constexpr int StartBoundMs = 60000;

// The demo company, one shop for the receipts (company data), the portal's
// fiscal data and so the invoices' seller.
const char* const kCompanyName = "Bar Dimostrativo";
const char* const kStreet = "Via Roma";
const char* const kStreetNumber = "1";
const char* const kPostCode = "20121";
const char* const kTown = "Milano";
const char* const kProvince = "MI";

// The settings the simulator prints, one "NAME=value" a line.
const char* const kSettings[] = {"LIRENZA_PORTAL_HOST", "LIRENZA_PORTAL_CA_FILE", "LIRENZA_PRINTER_PORT",
    "LIRENZA_RT_EPSON_PORT", "LIRENZA_RT_EDIT_PORT", "PORTAL_SIM_ADMIN"};
} // namespace

DemoMode::DemoMode() = default;

DemoMode::~DemoMode()
{
    if (m_simulator && m_simulator->state() != QProcess::NotRunning) {
        m_simulator->terminate();
        if (!m_simulator->waitForFinished(3000))
            m_simulator->kill();
    }
    // Only the instance that made the CA removes it: a refused second start
    // leaves the running one's alone.
    if (m_simulator)
        QDir(m_certDir).removeRecursively();
}

bool DemoMode::requested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--demo"));
}

bool DemoMode::isActive()
{
    return g_active;
}

std::unique_ptr<SecureBackend> DemoMode::enterDataFolder()
{
    g_active = true;
    const QString outer = qEnvironmentVariable("LIRENZA_DATA_ROOT");
    const QString base = outer.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : outer;
    const QString root = QDir(base).filePath(QStringLiteral("demo"));
    StoragePaths::ensureDir(root);
    qputenv("LIRENZA_DATA_ROOT", QFile::encodeName(root));
    m_certDir = QDir(root).filePath(QStringLiteral("simulator-ca"));
    m_documentsFile = QDir(root).filePath(QStringLiteral("portale-simulato.json"));

    std::printf("Lirenza: modalità dimostrativa, dati in %s\n", qPrintable(QDir::toNativeSeparators(root)));
    std::fflush(stdout);
    // Without a keyring the demo still runs, its secrets kept in memory.
    auto keychain = std::make_unique<KeychainBackend>(QString::fromLatin1(keyringService));
    if (keychain->available())
        return keychain;
    return std::make_unique<MemoryBackend>();
}

QString DemoMode::simulatorProgram()
{
    const QString fromEnv = qEnvironmentVariable("LIRENZA_PORTAL_SIM");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QDir appDir(QCoreApplication::applicationDirPath());
    // Beside the binary, in the build tree, or where the package puts it.
    for (const QString& relative :
        {QStringLiteral("lirenza-portal-sim"), QStringLiteral("../tools/portal-sim/lirenza-portal-sim"),
            QStringLiteral("../libexec/lirenza/lirenza-portal-sim")}) {
        const QFileInfo candidate(appDir.filePath(relative));
        if (candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    throw AppError(QStringLiteral("Modalità dimostrativa: simulatore del portale non trovato"));
}

QString DemoMode::simulatorDataDir()
{
    const QString installed
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/lirenza/portal-sim"));
    return QFileInfo(installed).isDir() ? QFileInfo(installed).absoluteFilePath() : QString();
}

QString DemoMode::simulatorFiscalData()
{
    const QJsonObject fiscal{
        {QStringLiteral("identificativiFiscali"),
            QJsonObject{{QStringLiteral("partitaIva"), QString::fromLatin1(vatNumber)},
                {QStringLiteral("codiceFiscale"), QString::fromLatin1(fiscalCode)}}},
        {QStringLiteral("altriDatiIdentificativi"),
            QJsonObject{{QStringLiteral("denominazione"), QString::fromLatin1(kCompanyName)},
                {QStringLiteral("indirizzo"), QString::fromLatin1(kStreet)},
                {QStringLiteral("numeroCivico"), QString::fromLatin1(kStreetNumber)},
                {QStringLiteral("cap"), QString::fromLatin1(kPostCode)},
                {QStringLiteral("comune"), QString::fromLatin1(kTown)},
                {QStringLiteral("provincia"), QString::fromLatin1(kProvince)}}},
    };
    return QString::fromUtf8(QJsonDocument(fiscal).toJson(QJsonDocument::Compact));
}

QCoro::Task<> DemoMode::startSimulator()
{
    // A CA left by a run that was killed is never reused.
    QDir(m_certDir).removeRecursively();
    QStringList arguments{QStringLiteral("--new-ca"), QStringLiteral("--cert-dir"), m_certDir,
        QStringLiteral("--fiscal-code"), QString::fromLatin1(fiscalCode), QStringLiteral("--pin"),
        QString::fromLatin1(pin), QStringLiteral("--password"), QString::fromLatin1(password),
        QStringLiteral("--printer-port"), QStringLiteral("0"), QStringLiteral("--rt-printer"),
        QStringLiteral("--fiscal-data"), simulatorFiscalData(), QStringLiteral("--documents-file"), m_documentsFile};
    const QString dataDir = simulatorDataDir();
    if (!dataDir.isEmpty())
        arguments << QStringLiteral("--data-dir") << dataDir;

    m_simulator = std::make_unique<QProcess>();
    m_simulator->setProcessChannelMode(QProcess::SeparateChannels);
    m_simulator->setReadChannel(QProcess::StandardOutput);
#ifdef Q_OS_LINUX
    // The simulator ends with this process even when it is killed.
    m_simulator->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_simulator->setProgram(simulatorProgram());
    m_simulator->setArguments(arguments);
    auto starting = qCoro(*m_simulator).start();
    if (!co_await std::move(starting))
        throw AppError(QStringLiteral("Modalità dimostrativa: simulatore non avviato: ") + m_simulator->errorString());

    // The admin address is the last line it prints once everything listens.
    QByteArray printed;
    const QDeadlineTimer deadline(StartBoundMs);
    while (!printed.contains("PORTAL_SIM_ADMIN=") || !printed.endsWith('\n')) {
        if (deadline.hasExpired() || m_simulator->state() == QProcess::NotRunning) {
            throw AppError(QStringLiteral("Modalità dimostrativa: simulatore non pronto: ")
                + QString::fromLocal8Bit(m_simulator->readAllStandardError()).trimmed());
        }
        auto reading = qCoro(*m_simulator).waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        co_await std::move(reading);
        printed += m_simulator->readAllStandardOutput();
    }
    for (const QByteArray& line : printed.split('\n')) {
        for (const char* name : kSettings) {
            const QByteArray prefix = QByteArray(name) + '=';
            if (line.startsWith(prefix))
                qputenv(name, line.mid(prefix.size()).trimmed());
        }
    }
    std::printf("Lirenza: portale simulato su %s, amministrazione %s\n", qgetenv("LIRENZA_PORTAL_HOST").constData(),
        qgetenv("PORTAL_SIM_ADMIN").constData());
    std::fflush(stdout);
}

QCoro::Task<> DemoMode::seed(PreferenceStore& prefs, SecureStore& secure)
{
    // The credentials are written at every start: the simulator accepts only these.
    const QList<QPair<QString, QString>> credentials{
        {QStringLiteral("codiceFiscale"), QString::fromLatin1(fiscalCode)},
        {QStringLiteral("codicePin"), QString::fromLatin1(pin)},
        {QStringLiteral("password"), QString::fromLatin1(password)},
        {QStringLiteral("partitaIVA"), QString::fromLatin1(vatNumber)},
    };
    QString keyringProblem;
    try {
        for (const auto& [key, value] : credentials)
            co_await secure.write(key, value);
    } catch (const AppError& e) {
        keyringProblem = e.text();
    }
    if (!keyringProblem.isEmpty()) {
        // A keyring that is there but does not answer: the demo keeps its
        // secrets in memory for this run instead.
        std::printf("Lirenza: %s; dati riservati della demo in memoria\n", qPrintable(keyringProblem));
        std::fflush(stdout);
        secure.replaceBackend(std::make_unique<MemoryBackend>());
        for (const auto& [key, value] : credentials)
            co_await secure.write(key, value);
    }
    CredentialAge::recordSaved(prefs, QDate::currentDate());
    const QList<QPair<QString, QString>> company{
        {QStringLiteral("ragioneSociale"), QString::fromLatin1(kCompanyName)},
        {QStringLiteral("indirizzo"), QStringLiteral("%1 %2, %3 %4").arg(kStreet, kStreetNumber, kPostCode, kTown)},
        {QStringLiteral("telefono"), QStringLiteral("+39021234567")},
        {QStringLiteral("email"), QStringLiteral("demo@example.it")},
    };
    for (const auto& [key, value] : company) {
        const auto stored = co_await secure.read(key);
        if (!stored || stored->isEmpty())
            co_await secure.write(key, value);
    }
    // The app bar reads the name from the preferences, as the company page leaves it.
    if (!prefs.getString(QStringLiteral("ragioneSociale")))
        prefs.setString(QStringLiteral("ragioneSociale"), QString::fromLatin1(kCompanyName));
    // The printers of the simulator; a choice made in the demo is kept.
    if (!prefs.getString(QStringLiteral("printerPort"))) {
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
    }
    if (!prefs.getString(QStringLiteral("rtIpAddress")))
        prefs.setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));
    // A fresh demo starts with a year of closes for the yearly summary.
    seedDemoHistory(prefs, QDate::currentDate());
}
