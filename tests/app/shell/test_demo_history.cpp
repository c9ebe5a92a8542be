#include "shell/demo_history.h"
#include "storage/preference_store.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

qint64 cents(double euros)
{
    return std::llround(euros * 100.0);
}

qint64 centsOf(const Json& amounts)
{
    qint64 sum = 0;
    for (const auto& [key, value] : amounts.items())
        sum += cents(value.get<double>());
    return sum;
}

Json stored(const PreferenceStore& prefs, const QString& key)
{
    return Json::parse(prefs.getString(key).value_or(QStringLiteral("null")).toStdString());
}
} // namespace

// The demo's year of closes: what it writes, and that it writes only into a
// folder no start has used yet.
class TestDemoHistory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.sqlite")));
        for (const QString& key : m_prefs->keys())
            m_prefs->remove(key);
    }
    void cleanup() { m_prefs.reset(); }

    // Every day but Sundays of the year before "today", split at New Year
    // into the archive and the running summaries; each day and each year
    // adds up to the cent.
    void freshFolderGetsAYearOfCloses()
    {
        const QDate today(2026, 3, 10);
        QVERIFY(seedDemoHistory(*m_prefs, today));

        QCOMPARE(m_prefs->getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        const Json running = stored(*m_prefs, QStringLiteral("daily_summaries"));
        const Json archived = stored(*m_prefs, QStringLiteral("archive_2025_daily_summaries"));
        QVERIFY(running.is_object() && archived.is_object());

        int days = 0;
        for (const auto& [summaries, year, cumulativeKey] :
            {std::tuple{running, 2026, QStringLiteral("corrispettivo_cumulativo")},
                std::tuple{archived, 2025, QStringLiteral("archive_2025_cumulativo")}}) {
            qint64 yearCents = 0;
            for (const auto& [key, entry] : summaries.items()) {
                const QDate day = QDate::fromString(QString::fromStdString(key), Qt::ISODate);
                QVERIFY2(day.isValid() && day.year() == year, key.c_str());
                QVERIFY2(day >= today.addYears(-1) && day < today, key.c_str());
                QVERIFY2(day.dayOfWeek() != Qt::Sunday, key.c_str());
                QCOMPARE(entry.at("demo"), Json(true));
                const qint64 total = cents(entry.at("total").get<double>());
                QVERIFY2(total > 0, key.c_str());
                QCOMPARE(centsOf(entry.at("payments")), total);
                QCOMPARE(centsOf(entry.at("vatCodes")), total);
                yearCents += total;
                ++days;
            }
            QCOMPARE(cents(m_prefs->getDouble(cumulativeKey).value_or(-1)), yearCents);
        }
        // 2025-03-10 .. 2026-03-09: 365 days, 52 of them Sundays.
        QCOMPARE(days, 365 - 52);
        QVERIFY(running.contains("2026-03-09"));
        QVERIFY(archived.contains("2025-03-10"));
        QVERIFY(!running.contains("2026-03-10"));

        // The same date gives the same takings in another fresh folder.
        QTemporaryDir other;
        PreferenceStore second(other.filePath(QStringLiteral("prefs.sqlite")));
        QVERIFY(seedDemoHistory(second, today));
        QCOMPARE(stored(second, QStringLiteral("daily_summaries")), running);
    }

    void usedFolderIsLeftAlone_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // A start has finished here (even with no close yet).
        QTest::newRow("summary year") << QStringLiteral("last_summary_year") << QString();
        // A day was closed.
        QTest::newRow("closed day") << QStringLiteral("daily_summaries")
                                    << QStringLiteral(R"({"2026-03-02":{"total":5.0}})");
    }
    void usedFolderIsLeftAlone()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        if (value.isEmpty())
            m_prefs->setInt(key, 2026);
        else
            m_prefs->setString(key, value);
        const QStringList before = m_prefs->keys();

        QVERIFY(!seedDemoHistory(*m_prefs, QDate(2026, 3, 10)));
        QCOMPARE(m_prefs->keys(), before);
        if (!value.isEmpty())
            QCOMPARE(m_prefs->getString(key), std::optional<QString>(value));
        // Seeded once, never again.
        QVERIFY(!seedDemoHistory(*m_prefs, QDate(2026, 3, 11)));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_prefs;
};

QTEST_GUILESS_MAIN(TestDemoHistory)
#include "test_demo_history.moc"
