// The age of the portal credentials and the reminder from day 80.
#include "storage/credential_age.h"
#include "storage/preference_store.h"
#include "support/test_env.h"

#include <QTest>

class TestCredentialAge : public QObject
{
    Q_OBJECT
private slots:
    void reminderFromDayEighty_data()
    {
        QTest::addColumn<QString>("stored"); // null: nothing recorded
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QString>("textPart");
        const QString saved = QStringLiteral("2026-01-10");
        QTest::newRow("never saved") << QString() << 200 << false << QString();
        QTest::newRow("saved today") << saved << 0 << false << QString();
        QTest::newRow("day 79") << saved << 79 << false << QString();
        QTest::newRow("day 80") << saved << 80 << true << QStringLiteral("salvate il 10/01/2026 scadono tra 10 giorni");
        QTest::newRow("day 89") << saved << 89 << true << QStringLiteral("scadono tra 1 giorno:");
        QTest::newRow("day 90") << saved << 90 << true << QStringLiteral("probabilmente scadute");
        QTest::newRow("clock set back") << saved << -3 << false << QString();
        QTest::newRow("unreadable date") << QStringLiteral("10/01/2026") << 100 << false << QString();
    }
    void reminderFromDayEighty()
    {
        QFETCH(QString, stored);
        QFETCH(int, daysLater);
        QFETCH(bool, due);
        QFETCH(QString, textPart);
        TestDataRoot root;
        auto& prefs = root.prefs();
        if (!stored.isNull())
            prefs.setString(CredentialAge::preferenceKey(), stored);
        const QDate today = QDate(2026, 1, 10).addDays(daysLater);
        QCOMPARE(CredentialAge::reminderDue(prefs, today), due);
        const QString text = CredentialAge::reminderText(prefs, today);
        QCOMPARE(text.isEmpty(), !due);
        if (due)
            QVERIFY2(text.contains(textPart), qPrintable(text));
    }

    // Across a leap day and a year end the age is counted in calendar days.
    void recordedDayIsKeptAsDate()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        CredentialAge::recordSaved(prefs, QDate(2027, 12, 20));
        QCOMPARE(prefs.getString(CredentialAge::preferenceKey()), std::optional<QString>(QStringLiteral("2027-12-20")));
        QCOMPARE(CredentialAge::daysSinceSaved(prefs, QDate(2028, 3, 8)), std::optional<int>(79));
        QVERIFY(!CredentialAge::reminderDue(prefs, QDate(2028, 3, 8)));
        QVERIFY(CredentialAge::reminderDue(prefs, QDate(2028, 3, 9)));
    }
};

QTEST_GUILESS_MAIN(TestCredentialAge)
#include "test_credential_age.moc"
