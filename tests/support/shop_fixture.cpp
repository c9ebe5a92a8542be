/*
 * Builds a small but complete shop in a temporary folder and hands out its parts as the sources of
 * a backup. The constructor makes the folders, then fills the preferences, the client box, the
 * installation file and the in-memory secrets; sources() later reads them back from those places,
 * so changes made by a test in between are seen. The free functions at the end turn a database or
 * a file into plain values that tests can compare.
 */
#include "shop_fixture.h"

#include "client_samples.h"
#include "invoices/client_store.h"
#include "run_task.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <nlohmann/json.hpp>

ShopFixture::ShopFixture(int items)
{
    // The folders must exist first: SQLite and QFile create a missing file but not the folder it
    // belongs in.
    QDir(root()).mkpath(QStringLiteral("AppData"));
    QDir(root()).mkpath(QStringLiteral("Documents"));
    QDir(root()).mkpath(QStringLiteral("Config"));
    m_prefs = std::make_unique<PreferenceStore>(prefsPath());

    // Ordered JSON keeps the items in the order they were made; sorted keys would put "Articolo
    // 10" before "Articolo 2". The explicit array() and object() make a shop of 0 items write []
    // and {} rather than null.
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    nlohmann::ordered_json prices = nlohmann::ordered_json::object();
    for (int i = 0; i < items; ++i) {
        const std::string name = "Articolo " + std::to_string(i) + (i == 0 ? " caffè ☕" : "");
        names.push_back(name);
        // Three items cost 1.1, 2.1 and 3.1, so each price tells which item it belongs to.
        prices[name] = 1.1 + i;
    }
    m_prefs->setString(QStringLiteral("categories"), QStringLiteral("[\"Bar\",\"Vuota\"]"));
    m_prefs->setString(QStringLiteral("categoryItems"),
        QString::fromStdString(
            nlohmann::ordered_json{{"Bar", names}, {"Vuota", nlohmann::ordered_json::array()}}.dump()));
    m_prefs->setString(QStringLiteral("itemPrices"), QString::fromStdString(prices.dump()));
    m_prefs->setStringList(QStringLiteral("unsent_receipts"),
        {QStringLiteral("{\"id\":\"a\",\"total\":2.5}"), QStringLiteral("{\"id\":\"b\",\"total\":4}")});
    m_prefs->setString(QStringLiteral("daily_summaries"),
        QStringLiteral("{\"2027-1-1\":{\"total\":10.5},\"2027-1-2\":{\"total\":3}}"));
    // The days are out of date order on purpose of the data: 30, 31, 29. Their totals add up to 10
    // while the cumulative figure below is 834.5, so that figure cannot be worked out again from
    // these days.
    m_prefs->setString(QStringLiteral("archive_2026_daily_summaries"),
        QStringLiteral("{\"2026-12-30\":{\"total\":1},\"2026-12-31\":{\"total\":2},\"2026-12-29\":{\"total\":7}}"));
    m_prefs->setDouble(QStringLiteral("archive_2026_cumulativo"), 834.5);
    m_prefs->setString(QStringLiteral("fatture_trasmesse"), QStringLiteral("[{\"numero\":\"1/2027\"}]"));
    m_prefs->setDouble(QStringLiteral("daily_total"), 12.3);
    m_prefs->setString(QStringLiteral("daily_payment_details"), QStringLiteral("{\"Contanti\":12.3}"));
    m_prefs->setBool(QStringLiteral("first_launch"), false);
    m_prefs->setBool(QStringLiteral("usaRT"), true);
    m_prefs->setInt(QStringLiteral("last_summary_year"), 2027);

    m_records = std::make_unique<RecordStore>();
    ClientStore clients = ClientStore::open(*m_records, boxFolder());
    clients.add(sampleFullClient());
    clients.add(sampleMinimalClient());

    QFile ini(iniPath());
    ini.open(QIODevice::WriteOnly);
    ini.write("[portal]\nhost=127.0.0.1:4443\n[support]\nemail=aiuto@example.org\n");
    // Closing flushes what QFile still buffers; sources() reads the file again by its path.
    ini.close();

    m_secrets = std::make_unique<MemoryBackend>();
    // Company data and portal credentials share one backend, so sources() has to choose by key and
    // must not copy everything it finds.
    const QList<QPair<QString, QString>> secrets = {{QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport Snc")},
        {QStringLiteral("partitaIVA"), QStringLiteral("01234567890")},
        {QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1, Città")},
        {QStringLiteral("codiceFiscale"), fiscalCode()}, {QStringLiteral("password"), portalPassword()},
        {QStringLiteral("codicePin"), portalPin()}};
    for (const auto& [key, value] : secrets)
        testsupport::runTask(m_secrets->write(key, value));
}

ShopFixture::~ShopFixture()
{
    // The boxes are closed while their folder still exists: m_dir is the first member and so is
    // destroyed last, after the stores.
    m_records->closeAll();
}

QString ShopFixture::prefsPath() const
{
    return root() + QStringLiteral("/AppData/prefs.sqlite");
}

QString ShopFixture::boxFolder() const
{
    return root() + QStringLiteral("/Documents");
}

QString ShopFixture::boxPath() const
{
    return boxFolder() + QStringLiteral("/clients.box");
}

QString ShopFixture::iniPath() const
{
    return root() + QStringLiteral("/Config/lirenza.ini");
}

ShopBackup::Sources ShopFixture::sources() const
{
    ShopBackup::Sources s;
    s.preferencesPath = prefsPath();
    s.clientsBox = fileBytes(boxPath());
    s.installation = fileBytes(iniPath());
    // A company key without a stored secret is left out instead of being added with an empty
    // value, and the entries follow the order of companyKeys().
    for (const QString& key : ShopBackup::companyKeys())
        if (m_secrets->values().contains(key))
            s.company.append({key, m_secrets->values().value(key)});
    s.appVersion = QStringLiteral("0.1.0");
    return s;
}

QStringList prefsRows(const QString& databasePath)
{
    QStringList rows;
    // A fresh name for each call, because addDatabase() with a name already in use replaces that
    // connection.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block ends the life of db and the query before removeDatabase(), which must
        // not be called while objects still use the connection.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        // Read-only also keeps SQLite from creating an empty database at a wrong path: the open
        // fails and the result is an empty list.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT key, type, value FROM prefs"));
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                        + q.value(2).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The query sets no order, so the rows are sorted here to make two databases comparable.
    rows.sort();
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
