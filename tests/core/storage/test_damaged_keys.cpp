// Journals, invoices and daily summaries damaged in the preference file
// (sqlite3 edits and a byte flipped in the file): at start-up the raw row is
// kept under a backup key, the key starts afresh, the owner is told, and
// nothing is set aside twice.
#include "app_context.h"
#include "sales/sale_context.h"
#include "storage/damaged_keys.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/test_env.h"

#include <QTest>
#include <memory>

namespace
{
const QString kSummaries
    = QStringLiteral(R"({"2026-12-14":{"payments":{"Contanti":4.5},"vatCodes":{"22%":4.5},"total":4.5}})");

QStringList backupsOf(const QMap<QString, QString>& rows, const QString& key)
{
    QStringList out;
    for (const QString& k : rows.keys())
        if (k.startsWith(key + QStringLiteral("_backup_")))
            out << k;
    return out;
}
} // namespace

class TestDamagedKeys : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    void damagedKeyIsSetAsideAndReported_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type"); // empty: a byte flipped in the file
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("void journal not JSON") << "void_in_flight"
                                               << "string"
                                               << R"({"151000001":{"stage":"posting")"
                                               << "annullamenti in corso";
        QTest::newRow("invoice journal an array") << "fattura_in_flight"
                                                  << "string"
                                                  << "[1,2]"
                                                  << "fattura in corso";
        QTest::newRow("invoices to verify an object") << "fatture_da_verificare"
                                                      << "string"
                                                      << "{}"
                                                      << "fatture da verificare";
        QTest::newRow("transmitted invoices typed int") << "fatture_trasmesse"
                                                        << "int"
                                                        << "7"
                                                        << "fatture trasmesse";
        QTest::newRow("daily summaries, byte flipped")
            << "daily_summaries" << QString() << QString() << "riepiloghi giornalieri";
        QTest::newRow("cumulative not a number") << "corrispettivo_cumulativo"
                                                 << "double"
                                                 << "dodici"
                                                 << "corrispettivo cumulativo";
        QTest::newRow("archived summaries cut short") << "archive_2025_daily_summaries"
                                                      << "string"
                                                      << R"({"2025-12-31":{"total":)"
                                                      << "riepiloghi degli anni passati";
        QTest::newRow("archived cumulative as text") << "archive_2025_cumulativo"
                                                     << "string"
                                                     << "120.5"
                                                     << "cumulativi degli anni passati";
    }
    void damagedKeyIsSetAsideAndReported()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, label);
        auto& prefs = m_root->prefs();
        // Healthy neighbours, which must stay as they are.
        prefs.setString(QStringLiteral("daily_summaries"), kSummaries);
        prefs.setString(QStringLiteral("fatture_trasmesse"), QStringLiteral("[]"));
        prefs.setDouble(QStringLiteral("archive_2024_cumulativo"), 99.5);
        const QString file = PreferenceStore::defaultPath();
        m_root->closePrefs();
        if (type.isEmpty()) {
            // "{" becomes "[" in the file itself: the JSON no longer closes.
            const qsizetype at = DamageTools::readBytes(file).indexOf(kSummaries.toUtf8());
            QVERIFY2(at >= 0, "the value is not in the main file");
            QVERIFY(DamageTools::flipByte(file, at));
            value = QLatin1Char('[') + kSummaries.mid(1);
        } else {
            QCOMPARE(DamageTools::sqlite(file,
                         QStringLiteral("INSERT OR REPLACE INTO prefs(key, type, value) VALUES('%1', '%2', '%3')")
                             .arg(key, type, value)),
                QString());
        }
        const auto before = DamageTools::prefRows(file);

        auto context = std::make_unique<AppContext>(m_root->prefs(), m_root->secure(), m_root->records());
        context->sale().recoverAtStart();
        auto rows = DamageTools::prefRows(file);
        const QStringList backups = backupsOf(rows, key);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(rows.value(backups[0]), QStringLiteral("string|") + value);
        QVERIFY(!rows.contains(key));
        QVERIFY2(context->sale().notice().contains(label) && context->sale().notice().contains(backups[0]),
            qPrintable(context->sale().notice()));
        QVERIFY(readTextFile(errorLogPath()).contains(backups[0]));
        for (const QString& other : before.keys())
            if (other != key)
                QCOMPARE(rows.value(other), before.value(other));

        // The next start finds nothing to set aside and keeps the copy.
        context.reset();
        m_root->closePrefs();
        context = std::make_unique<AppContext>(m_root->prefs(), m_root->secure(), m_root->records());
        context->sale().recoverAtStart();
        QCOMPARE(context->sale().notice(), QString());
        rows = DamageTools::prefRows(file);
        QCOMPARE(backupsOf(rows, key), backups);
        QCOMPARE(rows.value(backups[0]), QStringLiteral("string|") + value);
    }

    // Values that read are never touched, whatever their content.
    void readableKeysStay()
    {
        auto& prefs = m_root->prefs();
        prefs.setString(QStringLiteral("void_in_flight"), QStringLiteral("{}"));
        prefs.setString(QStringLiteral("fatture_da_verificare"), QStringLiteral("[]"));
        prefs.setInt(QStringLiteral("corrispettivo_cumulativo"), 12);
        prefs.setString(QStringLiteral("archive_2025_daily_summaries"), kSummaries);
        // An earlier copy is no key to check.
        prefs.setString(QStringLiteral("archive_2025_daily_summaries_backup_20260101-000000"), QStringLiteral("{x"));
        const QStringList keys = prefs.keys();
        QCOMPARE(setAsideDamagedKeys(prefs, journalAndSummaryKeys()), QString());
        QCOMPARE(prefs.keys(), keys);
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestDamagedKeys)
#include "test_damaged_keys.moc"
