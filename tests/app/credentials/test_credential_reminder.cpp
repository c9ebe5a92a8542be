// The reminder to renew the portal password, from day 80 after the last
// save: on the credentials page's model and in the app bar's state, each
// with its clock set by the test.
#include "app_context.h"
#include "credentials/credenziali_fisco_view_model.h"
#include "home/app_state.h"
#include "storage/credential_age.h"
#include "storage/preference_store.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTest>

// Ages are counted from the fixed day m_saved to a clock the test supplies, so results do not
// depend on the real date.
class TestCredentialReminder : public QObject
{
    Q_OBJECT
    const QDate m_saved{2026, 3, 1};

private slots:
    void savingRecordsTheDayAndClearsTheReminder()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        CredentialAge::recordSaved(prefs, m_saved);
        QDate today = m_saved.addDays(80);

        AppContext app(prefs, root.secure(), root.records());
        CredenzialiFiscoViewModel vm(app);
        // Set before load(), which works out the reminder. At day 80 the text must announce 10
        // days left, a term of 90 days.
        vm.setClock([&today] { return today; });
        QSignalSpy reminders(&vm, &CredenzialiFiscoViewModel::reminderChanged);
        PortalSimHarness::wait(vm.load());
        QVERIFY2(vm.reminder().contains(QStringLiteral("scadono tra 10 giorni")), qPrintable(vm.reminder()));
        QCOMPARE(reminders.size(), 1);

        vm.setProperty("password", QStringLiteral("Nuova!Parola26"));
        // Storing also records the clock's day as the new save date, which clears the reminder and
        // gives the second signal.
        PortalSimHarness::wait(vm.store());
        QCOMPARE(CredentialAge::savedOn(prefs), std::optional<QDate>(today));
        QCOMPARE(vm.reminder(), QString());
        QCOMPARE(reminders.size(), 2);
    }

    void appBarMarkFromDayEighty_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("shown");
        // The two rows sit on either side of the limit.
        QTest::newRow("day 79") << 79 << false;
        QTest::newRow("day 80") << 80 << true;
    }
    void appBarMarkFromDayEighty()
    {
        QFETCH(int, days);
        QFETCH(bool, shown);
        TestDataRoot root;
        auto& prefs = root.prefs();
        CredentialAge::recordSaved(prefs, m_saved);

        AppState state(nullptr);
        QVERIFY(!state.credentialReminder()); // no store given yet
        state.setPreferences(&prefs);
        // Created after setPreferences(), so just the later signals are counted.
        QSignalSpy changes(&state, &AppState::credentialReminderChanged);
        state.setClock([this, days] { return m_saved.addDays(days); });
        // Setting the clock signals once even on day 79, when the mark stays off.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(state.credentialReminder(), shown);

        // A save on the credentials page turns the mark off.
        CredentialAge::recordSaved(prefs, m_saved.addDays(days));
        // recordSaved() writes to the preferences alone, so the state is told to read them again.
        // This signals too, whether or not the mark was on.
        state.refreshCredentialReminder();
        QCOMPARE(changes.size(), 2);
        QVERIFY(!state.credentialReminder());
    }
};

QTEST_MAIN(TestCredentialReminder)
#include "test_credential_reminder.moc"
