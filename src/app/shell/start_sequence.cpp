#include "start_sequence.h"

#include "app_bootstrap.h"
#include "app_context.h"
#include "backup/backup_service.h"
#include "backup/shop_restore.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "damaged_store_notice.h"
#include "demo_mode.h"
#include "first_frame.h"
#include "invoices/client_store.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"
#include "storage/installation_settings.h"
#include "storage/keychain_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"
#include "storage/storage_paths.h"
#ifdef LIRENZA_TEST_HOOKS
#include "test_hooks.h"
#endif
#include "platform/file_lock.h"
#include "takings/yearly_reset.h"

#include <QCoroSignal>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace
{
QCoro::Task<> probeKeychain(SecureStore& secure)
{
    // The demo may have put another backend in its place.
    if (auto* keychain = dynamic_cast<KeychainBackend*>(&secure.backend())) {
        auto probe = keychain->probe();
        co_await std::move(probe);
    }
    traceStartupStep("portachiavi verificato");
}

BackupService::Paths backupPaths()
{
    const QDir data(StoragePaths::appDataDir());
    return {PreferenceStore::defaultPath(), QDir(StoragePaths::documentsDir()).filePath(QStringLiteral("clients.box")),
        InstallationSettings::filePath(), data.filePath(QStringLiteral("backup-lavoro")),
        QDir(StoragePaths::documentsDir()).filePath(QStringLiteral("Backup")),
        data.filePath(QStringLiteral("ripristino"))};
}

ShopRestore::Paths restorePathsOf(const BackupService::Paths& paths)
{
    return {paths.preferences, paths.clientsBox, paths.installation, paths.pendingRestore};
}

QString restoredNotice(const ShopRestore::Applied& applied)
{
    QString text
        = QStringLiteral("Backup del %1 ripristinato.")
              .arg(QLocale(QLocale::Italian).toString(applied.createdAt, QStringLiteral("d MMMM yyyy, HH:mm")));
    if (!applied.setAside.isEmpty())
        text += QStringLiteral(
            " I dati di prima sono conservati nelle copie \"…prima-del-ripristino…\" accanto ai file.");
    if (!applied.companyFailure.isEmpty())
        text += QStringLiteral(" I dati aziendali non si sono potuti salvare nel portachiavi (%1): Lirenza riprova al "
                               "prossimo avvio.")
                    .arg(applied.companyFailure);
    return text + QStringLiteral(" Le credenziali del portale vanno inserite di nuovo in \"Credenziali Fisco\".");
}

// A restore is confirmed: this run ends and the next one, started here,
// puts the files in place before it opens them.
void restartForRestore()
{
    std::printf("Lirenza si riavvia sul backup ripristinato.\n");
    std::fflush(stdout);
#ifdef LIRENZA_TEST_HOOKS
    // Under the test driver, the driver starts the next run itself.
    if (qEnvironmentVariableIsSet("LIRENZA_TEST_CONTROL")) {
        QCoreApplication::exit(0);
        return;
    }
#endif
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
        logErrorToFile(
            QStringLiteral("Riavvio dopo il ripristino non riuscito: il ripristino avverrà al prossimo avvio"),
            std::nullopt);
    QCoreApplication::exit(0);
}

// The run that asked for a restore ends just before this one starts: its
// hold on the stores goes with it. Waits for that, up to the bound.
QCoro::Task<bool> waitForStoresFree(QString lockPath)
{
    for (int tries = 0; tries < 150; ++tries) {
        FileLock lock;
        if (lock.tryLock(lockPath, nullptr) == FileLock::Result::Locked)
            co_return true;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(200);
        co_await qCoro(&timer, &QTimer::timeout);
    }
    co_return false;
}
} // namespace

StartSequence::StartSequence() = default;
StartSequence::~StartSequence()
{
    // No QML binding may outlive the sale state it shows.
    m_engine.reset();
    m_context.reset();
    m_backups.reset();
    m_prefs.reset();
    m_records.reset();
    m_secure.reset();
    m_demo.reset();
}

int StartSequence::run(QGuiApplication& app)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationName(QStringLiteral("Lirenza"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lirenza"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    if (app.arguments().contains(QStringLiteral("--has-credentials"))) {
        QTimer::singleShot(0, &app, [this] {
            auto task = answerHasCredentials();
            Q_UNUSED(task);
        });
        return app.exec();
    }
    if (DemoMode::requested(app.arguments())) {
        m_demo = std::make_unique<DemoMode>();
        m_secure = std::make_unique<SecureStore>(m_demo->enterDataFolder());
    } else {
        m_secure = std::make_unique<SecureStore>(std::make_unique<KeychainBackend>());
    }

    // The sequence runs inside the event loop, so awaited steps never need a
    // nested loop.
    QTimer::singleShot(0, &app, [this] {
        auto task = start();
        Q_UNUSED(task);
    });
    const int code = app.exec();
    return m_exitCode != 0 ? m_exitCode : code;
}

QCoro::Task<> StartSequence::start()
{
    traceStartupStep("Qt avviato");
    try {
        // A restore confirmed in the last run puts its files in place before
        // any store opens them.
        const ShopRestore::Paths restorePaths = restorePathsOf(backupPaths());
        std::optional<ShopRestore::Applied> restored;
        if (ShopRestore::isPending(restorePaths)) {
            auto waiting
                = waitForStoresFree(QDir(StoragePaths::documentsDir()).filePath(QStringLiteral("clients.lock")));
            if (!co_await std::move(waiting)) {
                refuseSecondInstance();
                co_return;
            }
            restored = ShopRestore::applyPending(restorePaths);
        } else {
            ShopRestore::applyPending(restorePaths); // drops an unconfirmed reading
        }
        // The record store comes first. Its lock on the "clients" box, held
        // for the life of the process, is also what keeps a second Lirenza
        // from starting, and a refused start must not have touched any file.
        m_records = std::make_unique<RecordStore>();
        try {
            ClientStore::open(*m_records, StoragePaths::documentsDir());
        } catch (const BoxLockedError&) {
            refuseSecondInstance();
            co_return;
        }
        if (m_demo) {
            auto simulator = m_demo->startSimulator();
            co_await std::move(simulator);
        }
        // A damaged preference file is kept aside and replaced only when the
        // user says so.
        auto opening = openPreferenceStore();
        m_prefs = co_await std::move(opening);
        if (!m_prefs) {
            m_exitCode = 1;
            QCoreApplication::exit(1);
            co_return;
        }
        PreferenceStore& prefs = *m_prefs;
        SecureStore& secure = *m_secure;
        // A store that held nothing has nothing to back up at this start.
        const bool emptyStore = prefs.keys().isEmpty() && prefs.unreadableKeys().isEmpty();
        auto installing = handleStorageOnNewInstall(prefs, secure);
        // A new till is walked through its setup; the demo sets itself up.
        const bool newInstallation = co_await std::move(installing);
        if (newInstallation && !m_demo)
            prefs.setBool(firstUseSetupKey(), true);
        if (m_demo) {
            auto seeding = m_demo->seed(prefs, *m_secure);
            co_await std::move(seeding);
        }
        if (restored) {
            // The company data comes back; the portal credentials never
            // travel in a backup and must be entered again.
            prefs.setBool(ShopRestore::credentialsToEnterKey(), true);
            // How the other till's backups went says nothing of this one's.
            prefs.remove(BackupService::failureKey());
            prefs.remove(BackupService::successKey());
            try {
                for (const auto& [key, value] : restored->company) {
                    auto writing = secure.write(key, value);
                    co_await std::move(writing);
                }
                ShopRestore::finish(restorePaths);
            } catch (const std::exception& e) {
                // The restored files are in place; the company data is
                // written again at the next start.
                logErrorToFile(errorText(e), std::nullopt);
                restored->companyFailure = errorText(e);
            }
        }
        checkForYearlyReset(prefs, QDate::currentDate().year());
        // A sale the portal accepted just before the last run ended goes
        // into the takings before anything shows them.
        m_context = std::make_unique<AppContext>(prefs, secure, *m_records);
        m_context->sale().recoverAtStart();
        m_backups = std::make_unique<BackupService>(prefs, secure, backupPaths());
        m_backups->setBusyCheck([&prefs] { return ShopRestore::unfinishedWork(prefs); });
        m_context->sale().setBackups(m_backups.get());
        QObject::connect(&m_context->sale().dailyClose(), &DailyCloseService::closed, m_backups.get(),
            &BackupService::afterDailyClose);
        if (restored)
            m_backups->setNotice(restoredNotice(*restored));
        QObject::connect(
            m_backups.get(), &BackupService::restartRequested, m_backups.get(), [] { restartForRestore(); });
        traceStartupStep("archivi aperti");
        showRoot();
        // Once the screen shows: the first start of a day makes a backup
        // when the last one is older than a day. A new installation (or an
        // empty store) has nothing to keep yet; its first close or its next
        // day makes one.
        if (!newInstallation && !emptyStore)
            QTimer::singleShot(0, m_backups.get(), &BackupService::checkAtStart);
        // With a shop's server set, the sync starts on its own thread.
        detach(m_context->shopLink().start(), QStringLiteral("Collegamento al server del negozio"));
        std::printf("Lirenza avviata.\n");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        // A failed start shows no screen: the error goes to the log and the
        // process ends.
        logErrorToFile(errorText(e), currentStackTrace());
        std::fprintf(stderr, "Lirenza: avvio non riuscito: %s\n", e.what());
        m_exitCode = 1;
        QCoreApplication::exit(1);
    }
}

QCoro::Task<> StartSequence::answerHasCredentials()
{
    bool stored = false;
    SecureStore secure(std::make_unique<KeychainBackend>());
    try {
        for (const QString& key :
            {QStringLiteral("codiceFiscale"), QStringLiteral("password"), QStringLiteral("codicePin")}) {
            const auto value = co_await secure.read(key);
            stored = stored || (value && !value->isEmpty());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Lirenza: %s\n", e.what());
    }
    std::printf("%s\n", stored ? "credenziali salvate" : "nessuna credenziale salvata");
    std::fflush(stdout);
    QCoreApplication::exit(stored ? 0 : 1);
}

void StartSequence::refuseSecondInstance()
{
    // From here on nothing may reach the error log: the running instance owns it.
    qInstallMessageHandler(nullptr);
    std::fprintf(stderr, "Lirenza è già in esecuzione.\n");
    std::fflush(stderr);
    m_exitCode = 1;
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/AlreadyRunningDialog.qml")));
    if (m_engine->rootObjects().isEmpty()) {
        QCoreApplication::exit(1);
        return;
    }
    // The notice closes itself when nobody answers it (closing it by hand quits too).
    QTimer::singleShot(AlreadyRunningNoticeMs, qApp, [] { QCoreApplication::exit(1); });
}

void StartSequence::showRoot()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_context->attachTo(m_engine.get());
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Lirenza/qml/shell/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        throw AppError(QStringLiteral("Impossibile caricare la finestra principale"));
    traceStartupStep("QML caricato");
    // The keychain answers over D-Bus: asked only once the home screen shows,
    // so that the first screen that needs a secret finds the answer ready.
    SecureStore* secure = m_secure.get();
    watchFirstFrame(*m_engine, [secure] { detach(probeKeychain(*secure), QStringLiteral("portachiavi")); });
#ifdef LIRENZA_TEST_HOOKS
    TestHooks::start(qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst()));
#endif
}
