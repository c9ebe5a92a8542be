// Operators of the till: what each role may do, their PINs, the wait after
// wrong PINs, and the chained log of what was done.
#include "backup/backup_members.h"
#include "backup/shop_backup.h"
#include "operators/operation_log.h"
#include "operators/operation_log_csv.h"
#include "operators/operator_session.h"
#include "operators/operator_store.h"
#include "operators/permissions.h"
#include "operators/pin_hash.h"
#include "operators/pin_lockout.h"
#include "storage/preference_store.h"
#include "support/shop_fixture.h"

#include "common/app_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using Decision = Permissions::Decision;
// QTest carries data columns in QVariant, so both enums must be known metatypes before addColumn
// and QFETCH can use them.
Q_DECLARE_METATYPE(OperatorAction)
Q_DECLARE_METATYPE(Permissions::Decision)

namespace
{
const QDateTime kStart(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC);

// A clock the test moves by hand.
struct TestClock {
    QDateTime now = kStart;
    // The function returned reads this object's field at each call, so moving `now` is seen at
    // once by whoever holds it. It keeps a bare pointer: the clock must stay where it is while the
    // function is in use.
    PinLockout::Clock fn()
    {
        return [this] { return now; };
    }
};

// A shop's database with the operators' tables, a session on it, and the
// clock the session reads.
struct Till {
    // Declared first so that it is destroyed last: the objects below have let go of the database
    // before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<OperatorStore> store;
    std::unique_ptr<OperationLog> log;
    std::unique_ptr<OperatorSession> session;
    TestClock clock;

    Till() { reopen(); }
    QString path() const { return dir.filePath(QStringLiteral("prefs.sqlite")); }
    // A new run of the application on the same file.
    void reopen()
    {
        // Users go before what they use: the session was built on the log, the store and the
        // preferences, and the log on the store. The clock is not reset, so time runs on across
        // the restart.
        session.reset();
        log.reset();
        store.reset();
        prefs.reset();
        prefs = std::make_unique<PreferenceStore>(path());
        store = std::make_unique<OperatorStore>(path());
        log = std::make_unique<OperationLog>(*store);
        session = std::make_unique<OperatorSession>(*store, *log, *prefs, clock.fn());
    }
    // Anna, the titolare, and Luca, a cassiere; Luca is at the till.
    void twoOperators()
    {
        // Anna is asked for as a cassiere, but the first operator becomes titolare and is at the
        // till at once. That is why Luca can be added next with no further PIN. The log then holds
        // three rows: Anna added, Luca added, Luca's login. Tests that count rows or name row ids
        // build on these three.
        QVERIFY(session->addOperator(QStringLiteral("Anna"), OperatorRole::Cassiere, QStringLiteral("1357")).ok);
        QVERIFY(session->addOperator(QStringLiteral("Luca"), OperatorRole::Cassiere, QStringLiteral("2468")).ok);
        QVERIFY(session->login(idOf(QStringLiteral("Luca")), QStringLiteral("2468")).ok);
    }
    // Entries come oldest first, so the last one is the newest. The log must hold at least one
    // row.
    OperationLog::Entry last() const
    {
        const auto all = log->entries();
        return all.constLast();
    }
    // The name must exist: value() throws when the lookup found nobody.
    qint64 idOf(const QString& name) const { return store->findByName(name).value().id; }
    QStringList actions() const
    {
        QStringList list;
        for (const auto& e : log->entries())
            list << e.action;
        return list;
    }
};

// Runs SQL on the file as another program would, triggers and all dropped.
void editOutside(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed. It is null when the statements
    // succeed, which sqlite3_free accepts.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    // Closed before the result is checked, since a failing QVERIFY2 returns from here and would
    // leave the file open.
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Ends with a semicolon and a space so that a test can append its own statement and run both in
// one call.
const char* const kDropTriggers = "DROP TRIGGER operation_log_no_update; DROP TRIGGER operation_log_no_delete; ";
} // namespace

// The slots share no state: each builds the till, shop, clock or entries it needs. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row.
class TestOperators : public QObject
{
    Q_OBJECT

private slots:
    void everyActionForEveryRole_data();
    void everyActionForEveryRole();
    void withoutOperatorsEverythingIsAllowedAndNothingLogged();
    void pinIsStoredAsArgon2idAndAWrongOneRefused();
    void pinRules_data();
    void pinRules();
    void lockoutWaitsDoubleUpToFifteenMinutes();
    void lockoutHoldsAcrossARestart();
    void idleTimeLocksTheTill();
    void titolarePinAllowsOneActionAndLogsBothNames();
    void lastTitolareCannotGo();
    void logChainHolds();
    void changedRowIsFound();
    void deletedRowIsFound_data();
    void deletedRowIsFound();
    void logRefusesChangesFromTheApplication();
    void wholeShopBackupCarriesOperatorsAndLog();
    void csvIsForItalianSpreadsheets();
    void csvIsWrittenWholeOrNotAtAll();
};

void TestOperators::everyActionForEveryRole_data()
{
    QTest::addColumn<OperatorAction>("action");
    QTest::addColumn<Decision>("titolare");
    QTest::addColumn<Decision>("cassiere");
    // The titolare's column is fixed to Allowed, so a row states only what changes for the
    // cassiere. No row expects Refused: an active operator who lacks a right is sent to the
    // titolare.
    const auto row = [](const char* name, OperatorAction action, Decision cassiere) {
        QTest::newRow(name) << action << Decision::Allowed << cassiere;
    };
    row("vendita", OperatorAction::Sell, Decision::Allowed);
    row("coda", OperatorAction::Queue, Decision::Allowed);
    row("reinvio", OperatorAction::Resend, Decision::Allowed);
    row("ristampa", OperatorAction::Reprint, Decision::Allowed);
    row("ricerca", OperatorAction::Search, Decision::Allowed);
    row("annullamento", OperatorAction::Void, Decision::AskTitolare);
    row("reso", OperatorAction::Return, Decision::AskTitolare);
    row("sconto oltre soglia", OperatorAction::DiscountAboveThreshold, Decision::AskTitolare);
    row("chiusura", OperatorAction::CloseDay, Decision::AskTitolare);
    row("catalogo", OperatorAction::EditCatalogue, Decision::AskTitolare);
    row("impostazioni", OperatorAction::Settings, Decision::AskTitolare);
    row("credenziali", OperatorAction::Credentials, Decision::AskTitolare);
    row("azienda", OperatorAction::CompanyData, Decision::AskTitolare);
    row("operatori", OperatorAction::Operators, Decision::AskTitolare);
    row("backup", OperatorAction::Backups, Decision::AskTitolare);
    row("esportazioni", OperatorAction::Exports, Decision::AskTitolare);
}

void TestOperators::everyActionForEveryRole()
{
    QFETCH(OperatorAction, action);
    QFETCH(Decision, titolare);
    QFETCH(Decision, cassiere);
    // The subject is given as role, enabled flag, rights granted and rights taken away.
    QCOMPARE(Permissions::decide(Permissions::Subject{OperatorRole::Titolare, true, {}, {}}, action), titolare);
    QCOMPARE(Permissions::decide(Permissions::Subject{OperatorRole::Cassiere, true, {}, {}}, action), cassiere);
    // Nobody logged in, or a disabled operator: nothing at all.
    QCOMPARE(Permissions::decide(std::nullopt, action), Decision::Refused);
    QCOMPARE(
        Permissions::decide(Permissions::Subject{OperatorRole::Titolare, false, {}, {}}, action), Decision::Refused);
    // The stored key reads back as the same action.
    QCOMPARE(Permissions::actionFromKey(Permissions::actionKey(action)), std::optional(action));

    // Exceptions for one cassiere: a right granted, a right taken away;
    // managing operators is never granted.
    Permissions::Subject granted{OperatorRole::Cassiere, true, {action}, {}};
    Permissions::Subject denied{OperatorRole::Cassiere, true, {}, {action}};
    QCOMPARE(Permissions::decide(granted, action),
        action == OperatorAction::Operators ? Decision::AskTitolare : Decision::Allowed);
    // A right taken away leads to the titolare's PIN, not to a flat refusal, so the action can
    // still be done with permission.
    QCOMPARE(Permissions::decide(denied, action), Decision::AskTitolare);

    // Through the session, as the screens ask.
    Till till;
    // Permissions refuses when there is no subject, as checked above. The session must therefore
    // tell "no operators exist" from "nobody is logged in", and allows the first case itself.
    QCOMPARE(till.session->decide(action), Decision::Allowed); // no operators yet
    till.twoOperators();
    QCOMPARE(till.session->decide(action), cassiere);
    // The exceptions as the Operatori page stores them, read back; Luca has
    // none of his own rights while Anna changes them.
    const qint64 luca = till.idOf(QStringLiteral("Luca"));
    // One permission covers the three setExceptions calls below; it is not used up by the first.
    QVERIFY(
        till.session->authorise(OperatorAction::Operators, till.idOf(QStringLiteral("Anna")), QStringLiteral("1357"))
            .ok);
    QVERIFY(till.session->setExceptions(luca, {action}, {}).ok);
    // Compared with the pure rule on the same exception, to show that the stored lists reach it
    // unchanged. In the "operatori" row the answer is still AskTitolare even though Anna's
    // permission is held: decide reports Luca's own rights, not permissions lent to him.
    QCOMPARE(till.session->decide(action), Permissions::decide(granted, action));
    QVERIFY(till.session->setExceptions(luca, {}, {action}).ok);
    QCOMPARE(till.session->decide(action), Permissions::decide(denied, action));
    // Two empty lists clear the exceptions, and the role's own answer returns.
    QVERIFY(till.session->setExceptions(luca, {}, {}).ok);
    QCOMPARE(till.session->decide(action), cassiere);
    till.session->lock();
    QCOMPARE(till.session->decide(action), Decision::Refused);
    QVERIFY(till.session->login(till.idOf(QStringLiteral("Anna")), QStringLiteral("1357")).ok);
    QCOMPARE(till.session->decide(action), titolare);
}

void TestOperators::withoutOperatorsEverythingIsAllowedAndNothingLogged()
{
    Till till;
    QVERIFY(!till.session->loginRequired());
    QVERIFY(!till.session->locked());
    QVERIFY(till.session->start(OperatorAction::Void).has_value());
    // With no operators this call is accepted and dropped, so callers need not ask first whether
    // there is a log to write to.
    till.session->record(OperationLog::closeKey(), QStringLiteral("Incasso € 1,00"));
    QVERIFY(till.log->entries().isEmpty());

    // The first operator is the titolare, whatever was asked, and is the
    // one at the till from then on.
    QVERIFY(till.session->addOperator(QStringLiteral("Anna"), OperatorRole::Cassiere, QStringLiteral("1357")).ok);
    QVERIFY(till.session->loginRequired());
    // Looked up as "anna" but stored as "Anna": names are matched without regard to case.
    QCOMPARE(till.store->findByName(QStringLiteral("anna"))->role, OperatorRole::Titolare);
    QCOMPARE(till.session->currentName(), QStringLiteral("Anna"));
    // Adding the first operator logs one row, under that operator's own name. Being put at the
    // till this way does not count as a login.
    QCOMPARE(till.actions(), QStringList{OperationLog::operatorsKey()});
    QCOMPARE(till.last().operatorName, QStringLiteral("Anna"));
    // A new run asks for the PIN.
    till.reopen();
    // Who is at the till is not carried over to the next run; only the operators are.
    QVERIFY(till.session->locked());
}

void TestOperators::pinIsStoredAsArgon2idAndAWrongOneRefused()
{
    Till till;
    till.twoOperators();
    const QString stored = till.store->findByName(QStringLiteral("Luca"))->pinHash;
    // The stored text names its algorithm and cost settings, so verify can work from the string
    // alone.
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$v=19$m=")), qPrintable(stored));
    QVERIFY(PinHash::verify(stored, QStringLiteral("2468")));
    QVERIFY(!PinHash::verify(stored, QStringLiteral("2469")));
    // Text that is not an encoded hash must fail to verify, even when it equals the PIN typed.
    QVERIFY(!PinHash::verify(QStringLiteral("2468"), QStringLiteral("2468"))); // a PIN in clear is no hash
    // The same PIN twice gives two strings (each has its own salt).
    QVERIFY(PinHash::hash(QStringLiteral("2468")) != PinHash::hash(QStringLiteral("2468")));

    // Nothing in the file holds a PIN in clear.
    QFile file(till.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("2468") && !bytes.contains("1357"));

    till.session->lock();
    // The PIN typed is Anna's and is valid for her. It must fail here because a PIN is checked
    // against the chosen operator, not against whoever it might fit.
    const auto wrong = till.session->login(till.idOf(QStringLiteral("Luca")), QStringLiteral("1357"));
    QVERIFY(!wrong.ok);
    QCOMPARE(wrong.message, QStringLiteral("PIN errato"));
    QVERIFY(till.session->locked());
    QCOMPARE(till.last().action, OperationLog::failedPinKey());
    QCOMPARE(till.last().operatorName, QStringLiteral("Luca"));
    // What was typed stays out of the log: a wrong PIN is often somebody else's right one, as it
    // is here.
    QVERIFY(!till.last().details.contains(QStringLiteral("1357")));
}

void TestOperators::pinRules_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("4 cifre") << "0000" << true;
    QTest::newRow("8 cifre") << "12345678" << true;
    QTest::newRow("3 cifre") << "123" << false;
    QTest::newRow("9 cifre") << "123456789" << false;
    QTest::newRow("lettere") << "12a4" << false;
    QTest::newRow("spazio") << "12 45" << false;
    // These are digits to Unicode, and QChar::isDigit would accept them. The rule is four to eight
    // digits from 0 to 9.
    QTest::newRow("cifre arabe") << QString::fromUtf8("١٢٣٤") << false;
}

void TestOperators::pinRules()
{
    QFETCH(QString, pin);
    QFETCH(bool, accepted);
    // refusal returns the reason as text, so an empty string means that the PIN is accepted.
    QCOMPARE(PinHash::refusal(pin).isEmpty(), accepted);
    Till till;
    QCOMPARE(till.session->addOperator(QStringLiteral("Anna"), OperatorRole::Titolare, pin).ok, accepted);
    // A refused PIN must leave no operator behind. A half-made first operator would switch on the
    // login with nobody able to pass it.
    QCOMPARE(till.store->any(), accepted);
}

void TestOperators::lockoutWaitsDoubleUpToFifteenMinutes()
{
    TestClock clock;
    PinLockout lockout(clock.fn());
    // Seconds of wait from the fifth wrong PIN on. Each doubles the one before until 480 × 2 = 960
    // is cut to 900, where it stays.
    const qint64 expected[] = {30, 60, 120, 240, 480, 900, 900};
    // The first four wrong PINs cost nothing.
    for (int i = 0; i < 4; ++i) {
        lockout.failed();
        QVERIFY(!lockout.locked());
    }
    for (const qint64 seconds : expected) {
        lockout.failed();
        QCOMPARE(lockout.remainingMs(), seconds * 1000);
        // One millisecond before the end the wait still holds; at the exact end it is over. The
        // count of failures is kept, so the next wrong PIN goes straight to the next step with no
        // new free tries.
        clock.now = clock.now.addMSecs(seconds * 1000 - 1);
        QVERIFY(lockout.locked());
        clock.now = clock.now.addMSecs(1);
        QVERIFY(!lockout.locked());
    }
    // A clock set back does not make the wait longer than it is.
    lockout.failed();
    clock.now = clock.now.addDays(-1);
    // Measured plainly against the end of the wait, a clock one day back would give 86400 + 900 =
    // 87300 s. The remainder is capped at the full length of the current wait.
    QCOMPARE(lockout.remainingMs(), 900 * 1000);
    lockout.succeeded();
    QVERIFY(!lockout.locked());
    // Success clears the count as well as the wait, so a single mistake afterwards is free again.
    lockout.failed();
    QVERIFY(!lockout.locked());
}

void TestOperators::lockoutHoldsAcrossARestart()
{
    Till till;
    till.twoOperators();
    till.session->lock();
    const qint64 luca = till.idOf(QStringLiteral("Luca"));
    // The fifth of these starts the 30 s wait.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!till.session->login(luca, QStringLiteral("0000")).ok);
    // The right PIN waits too, and is not counted.
    const auto refused = till.session->login(luca, QStringLiteral("2468"));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, QStringLiteral("Troppi PIN errati: riprova tra 30 s"));
    QCOMPARE(till.actions().count(OperationLog::failedPinKey()), 5);

    till.clock.now = till.clock.now.addSecs(10);
    till.reopen();
    // Of the 30 s, 10 have passed. The new session can know this only from stored data, so the
    // wait has to be saved at the moment of the failure.
    QCOMPARE(till.session->lockRemainingMs(), 20 * 1000);
    till.clock.now = till.clock.now.addSecs(20);
    // A sixth wrong PIN: a minute.
    QVERIFY(!till.session->login(luca, QStringLiteral("0000")).ok);
    // 60 s rather than 30 shows that the number of failures also survived the restart, not just
    // the end of the wait.
    QCOMPARE(till.session->lockRemainingMs(), 60 * 1000);
    till.clock.now = till.clock.now.addSecs(60);
    QVERIFY(till.session->login(luca, QStringLiteral("2468")).ok);
    QCOMPARE(till.session->lockRemainingMs(), 0);
    QCOMPARE(till.actions().constLast(), OperationLog::loginKey());
}

void TestOperators::idleTimeLocksTheTill()
{
    Till till;
    till.twoOperators();
    // A value outside the range is refused with a message and changes nothing: the default stays
    // in force.
    QVERIFY(till.session->setIdleMinutes(0).message.contains(QStringLiteral("1 a 240")));
    QCOMPARE(till.session->idleMinutes(), OperatorSession::DefaultIdleMinutes);
    till.clock.now = till.clock.now.addSecs(9 * 60 + 59);
    QVERIFY(!till.session->checkIdle());
    // Activity starts the count again. At the next check 19 min 58 s have passed since login, but
    // only 9 min 59 s since this call.
    till.session->activity();
    till.clock.now = till.clock.now.addSecs(9 * 60 + 59);
    QVERIFY(!till.session->checkIdle());
    QCOMPARE(till.session->currentName(), QStringLiteral("Luca"));
    till.clock.now = till.clock.now.addSecs(1);
    // This is 600 s after the last activity, the first moment that counts as idle. The earlier
    // check did not count as activity, or the time would have started over there. checkIdle itself
    // locks the till and returns true when it does.
    QVERIFY(till.session->checkIdle());
    QVERIFY(till.session->locked());
}

void TestOperators::titolarePinAllowsOneActionAndLogsBothNames()
{
    Till till;
    till.twoOperators();
    const qint64 anna = till.idOf(QStringLiteral("Anna"));
    // start gives back nothing when the operator lacks the right and no permission is waiting.
    QVERIFY(!till.session->start(OperatorAction::Void));
    // Only a titolare's PIN counts: a cassiere's own is refused.
    QVERIFY(
        !till.session->authorise(OperatorAction::Void, till.idOf(QStringLiteral("Luca")), QStringLiteral("2468")).ok);
    // Two tries have now failed, well under the five that would start a wait, so Anna's right PIN
    // can follow at once.
    QVERIFY(!till.session->authorise(OperatorAction::Void, anna, QStringLiteral("9999")).ok);
    QCOMPARE(till.last().action, OperationLog::failedPinKey());
    QVERIFY(till.session->authorise(OperatorAction::Void, anna, QStringLiteral("1357")).ok);
    // A permission for a void is not one for a close.
    QVERIFY(!till.session->start(OperatorAction::CloseDay));
    // start uses up the permission and returns who acts and who allowed it. Asking for the close
    // just above did not touch it.
    const auto who = till.session->start(OperatorAction::Void);
    QVERIFY(who);
    QCOMPARE(who->operatorName, QStringLiteral("Luca"));
    QCOMPARE(who->authorisedBy, QStringLiteral("Anna"));
    QVERIFY(!till.session->start(OperatorAction::Void)); // taken
    // The names come from `who`, because the permission they rest on has already been spent by the
    // time the action is recorded.
    till.session->record(OperationLog::voidKey(), QStringLiteral("Scontrino 0001-0002, € 4,00"), *who);
    const auto last = till.last();
    QCOMPARE(last.operatorName, QStringLiteral("Luca"));
    QCOMPARE(last.authorisedBy, QStringLiteral("Anna"));
    QCOMPARE(last.details, QStringLiteral("Scontrino 0001-0002, € 4,00"));

    // A page held open with the titolare's permission goes with the operator.
    QVERIFY(till.session->authorise(OperatorAction::Operators, anna, QStringLiteral("1357")).ok);
    // Here the permission is held rather than taken: setRole works under it and logs Anna as the
    // one who allowed the change, without calling start.
    QVERIFY(till.session->holds(OperatorAction::Operators));
    QVERIFY(till.session->setRole(till.idOf(QStringLiteral("Luca")), OperatorRole::Cassiere).ok);
    QCOMPARE(till.last().authorisedBy, QStringLiteral("Anna"));
    // Locking drops the held permission. The same cassiere logging back in does not get it again,
    // so the addition below is refused.
    till.session->lock();
    QVERIFY(till.session->login(till.idOf(QStringLiteral("Luca")), QStringLiteral("2468")).ok);
    QVERIFY(!till.session->holds(OperatorAction::Operators));
    QCOMPARE(till.session->addOperator(QStringLiteral("Ugo"), OperatorRole::Titolare, QStringLiteral("1111")).message,
        QStringLiteral("Solo il titolare può gestire gli operatori"));
}

void TestOperators::lastTitolareCannotGo()
{
    Till till;
    till.twoOperators();
    till.session->lock();
    QVERIFY(till.session->login(till.idOf(QStringLiteral("Anna")), QStringLiteral("1357")).ok);
    const qint64 anna = till.idOf(QStringLiteral("Anna"));
    // Anna is the only active titolare. Disabling her and making her a cassiere would both leave
    // nobody able to manage operators, so each way out is closed separately.
    QCOMPARE(till.session->setEnabled(anna, false).message, QStringLiteral("Serve almeno un titolare attivo"));
    QCOMPARE(
        till.session->setRole(anna, OperatorRole::Cassiere).message, QStringLiteral("Serve almeno un titolare attivo"));
    // Differs from "Luca" only in capitals, and that is enough to count as the same name.
    QCOMPARE(till.session->addOperator(QStringLiteral("LUCA"), OperatorRole::Cassiere, QStringLiteral("1111")).message,
        QStringLiteral("Esiste già un operatore con questo nome"));
    // Disabled, not deleted: the name stays for the log, the login goes.
    QVERIFY(till.session->setEnabled(till.idOf(QStringLiteral("Luca")), false).ok);
    // The PIN is right; it is the disabled flag that refuses the login.
    QVERIFY(!till.session->login(till.idOf(QStringLiteral("Luca")), QStringLiteral("2468")).ok);
    QCOMPARE(till.store->operators().size(), 2);
}

void TestOperators::logChainHolds()
{
    Till till;
    till.twoOperators();
    till.session->record(OperationLog::closeKey(), QStringLiteral("Incasso € 12,50"));
    const auto entries = till.log->entries();
    // The three rows from twoOperators and the close just recorded.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.first().prevHash, OperationLog::genesisHash());
    // Each row carries the hash of the row before it, and the first carries a fixed starting
    // value, so a row cannot be taken out without breaking the link after it.
    for (int i = 1; i < entries.size(); ++i)
        QCOMPARE(entries[i].prevHash, entries[i - 1].hash);
    QVERIFY(till.log->check().intact);
    till.reopen();
    // The check at start may finish after the constructor returns. QTRY_VERIFY keeps the event
    // loop running until it has, and logProblem is read only then.
    QTRY_VERIFY(till.session->logChecked());
    QCOMPARE(till.session->logProblem(), QString());

    // Filters: by operator (who did it or allowed it), by action, by day.
    QCOMPARE(till.log->entries({{}, QStringLiteral("Luca"), {}}).size(), 2);
    QCOMPARE(till.log->entries({{}, {}, OperationLog::closeKey()}).size(), 1);
    // The filter takes a local day, while kStart is in UTC. Converting first keeps the test right
    // in time zones where the two dates differ.
    QCOMPARE(till.log->entries({kStart.toLocalTime().date(), {}, {}}).size(), 4);
    QCOMPARE(till.log->entries({kStart.toLocalTime().date().addDays(1), {}, {}}).size(), 0);
}

void TestOperators::changedRowIsFound()
{
    Till till;
    till.twoOperators();
    till.session->record(OperationLog::voidKey(), QStringLiteral("Scontrino 0001-0002, € 4,00"));
    till.session->record(OperationLog::closeKey(), QStringLiteral("Incasso € 0,00"));
    till.reopen();
    editOutside(till.path(),
        (QByteArray(kDropTriggers)
            + "UPDATE operation_log SET details = 'Scontrino 0001-0002, € 0,40' WHERE action = 'annullamento'")
            .constData());
    const auto check = till.log->check();
    QVERIFY(!check.intact);
    // Rows 1 to 3 come from twoOperators, so the void is row 4 and the close row 5. The check
    // names the changed row itself, not the one after it.
    QCOMPARE(check.firstBadId, 4);
    // The next run says so at start.
    till.reopen();
    QTRY_VERIFY(till.session->logChecked());
    QCOMPARE(till.session->logProblem(),
        QStringLiteral("Il registro delle operazioni non è integro: la riga 4 è stata modificata fuori da Lirenza."));
}

void TestOperators::deletedRowIsFound_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("problem");
    // Row 3 still follows row 1 here, and the gap in the ids tells which row is gone.
    QTest::newRow("in mezzo") << QByteArray("DELETE FROM operation_log WHERE id = 2")
                              << QStringLiteral("manca la riga 2");
    // The four rows left still form an unbroken chain, so links alone cannot show this loss. The
    // check must also know how far the log once reached.
    QTest::newRow("l'ultima") << QByteArray("DELETE FROM operation_log WHERE id = 5")
                              << QStringLiteral("mancano le ultime righe (dopo la 4)");
    // With no row left there is no "dopo la" number to give, so the expected text is the shorter
    // one.
    QTest::newRow("tutte") << QByteArray("DELETE FROM operation_log") << QStringLiteral("mancano le ultime righe");
    // SQLite's own counter is set back too, so neither the rows nor sqlite_sequence tell of a
    // fifth row. The same message is still expected, so the check has to rely on something else
    // for where the log ended.
    QTest::newRow("riga e catena rifatte a mano") << QByteArray(
        "DELETE FROM operation_log WHERE id = 5; UPDATE sqlite_sequence SET seq = 4 "
        "WHERE name = 'operation_log'") << QStringLiteral("mancano le ultime righe (dopo la 4)");
}

void TestOperators::deletedRowIsFound()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, problem);
    Till till;
    till.twoOperators();
    till.session->record(OperationLog::voidKey(), QStringLiteral("Scontrino 0001-0002, € 4,00"));
    till.session->record(OperationLog::closeKey(), QStringLiteral("Incasso € 0,00"));
    QCOMPARE(till.log->entries().size(), 5);
    till.reopen();
    editOutside(till.path(), (QByteArray(kDropTriggers) + sql).constData());
    till.reopen();
    QTRY_VERIFY(till.session->logChecked());
    // Only the part that differs between the cases is compared; the full text is printed if it
    // does not match.
    QVERIFY2(till.session->logProblem().contains(problem), qPrintable(till.session->logProblem()));
    // The log goes on; the break stays visible.
    till.session->record(OperationLog::closeKey(), QStringLiteral("Incasso € 0,00"));
    // The new row is added after the damage and must not hide it, even where the row lost was the
    // last one.
    QVERIFY(!till.log->check().intact);
}

void TestOperators::logRefusesChangesFromTheApplication()
{
    Till till;
    till.twoOperators();
    const auto before = till.log->entries();
    // Uses the store's own connection, so the refusal must come from the database and not from the
    // classes above it. SQLite runs triggers once per row, so the log must not be empty: on an
    // empty table both statements would succeed.
    QSqlQuery q(QSqlDatabase::database(till.store->connectionName()));
    QVERIFY(!q.exec(QStringLiteral("UPDATE operation_log SET details = 'x'")));
    QVERIFY(!q.exec(QStringLiteral("DELETE FROM operation_log")));
    QCOMPARE(till.log->entries().size(), before.size());
    // The newest hash is compared as well, since an update could leave the number of rows as it
    // was.
    QCOMPARE(till.last().hash, before.constLast().hash);
    QVERIFY(till.log->check().intact);
}

void TestOperators::wholeShopBackupCarriesOperatorsAndLog()
{
    ShopFixture shop;
    QList<OperationLog::Entry> written;
    {
        // In a block of their own, so the session, the log and the store are gone before the
        // backup reads the file.
        OperatorStore store(shop.prefsPath());
        OperationLog log(store);
        OperatorSession session(store, log, shop.prefs());
        QVERIFY(session.addOperator(QStringLiteral("Anna"), OperatorRole::Titolare, QStringLiteral("1357")).ok);
        QVERIFY(session.addOperator(QStringLiteral("Luca"), OperatorRole::Cassiere, QStringLiteral("2468")).ok);
        session.record(OperationLog::voidKey(), QStringLiteral("Scontrino 0001-0002, € 4,00"));
        written = log.entries();
    }
    QTemporaryDir out, staging, back;
    const auto made = ShopBackup::make(shop.sources(), out.path(), staging.path(), {}, kStart);
    // Unpacked into a folder of its own, so what is opened below can only have come from the
    // backup.
    ShopBackup::open(made.path, {}, back.path());
    OperatorStore restored(back.filePath(BackupMembers::preferences()));
    OperationLog log(restored);
    QCOMPARE(restored.operators().size(), 2);
    QVERIFY(PinHash::verify(restored.findByName(QStringLiteral("Luca"))->pinHash, QStringLiteral("2468")));
    const auto entries = log.entries();
    QCOMPARE(entries.size(), written.size());
    // Equal hashes show that the rows are the same ones; check then shows that they still fit
    // their contents. As it also finds missing last rows, whatever it uses to know the end of the
    // log must travel in the backup too.
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(entries[i].hash, written[i].hash);
    QVERIFY(log.check().intact);
}

void TestOperators::csvIsForItalianSpreadsheets()
{
    OperationLog::Entry plain;
    // Built in local time because the file shows local time, so the expected hour holds in any
    // time zone.
    plain.at = QDateTime(QDate(2027, 1, 2), QTime(9, 5, 7)); // local time
    plain.operatorName = QStringLiteral("Luca");
    plain.authorisedBy = QStringLiteral("Anna");
    plain.action = OperationLog::voidKey();
    plain.details = QStringLiteral("Scontrino 0001-0002, € 4,00");
    OperationLog::Entry awkward = plain;
    // A spreadsheet would run a cell that begins with "=" as a formula.
    awkward.operatorName = QStringLiteral("=HYPERLINK(\"x\")");
    awkward.authorisedBy = {};
    awkward.action = OperationLog::priceKey();
    awkward.details = QStringLiteral("Caffè; macchiato: da € 1,10 a € 1,20");
    const QByteArray csv = OperationLogCsv::text({plain, awkward});
    // The UTF-8 byte order mark, by which spreadsheets recognise the encoding; without it "€" and
    // "è" may be misread. Its three bytes are skipped before the text is split.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4); // heading, two rows, and the last line's end
    QCOMPARE(lines[0], QStringLiteral("Data;Ora;Operatore;Autorizzato da;Azione;Dettagli"));
    // The comma in "4,00" needs no quotes because ";" is the separator, which leaves the decimal
    // comma free.
    QCOMPARE(lines[1], QStringLiteral("02/01/2027;09:05:07;Luca;Anna;Annullamento;Scontrino 0001-0002, € 4,00"));
    // A formula stays a text; a field with ";" or quotes is quoted.
    QCOMPARE(lines[2],
        QStringLiteral(
            "02/01/2027;09:05:07;\"'=HYPERLINK(\"\"x\"\")\";;Prezzo cambiato;\"Caffè; macchiato: da € 1,10 a € "
            "1,20\""));
    QCOMPARE(lines[3], QString());
}

void TestOperators::csvIsWrittenWholeOrNotAtAll()
{
    Till till;
    till.twoOperators();
    QTemporaryDir out;
    const QDateTime now(QDate(2027, 1, 2), QTime(10, 15));
    const QString first = OperationLogCsv::write(till.log->entries(), out.path(), now);
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("registro-operazioni-2027-01-02-1015.csv"));
    QFile file(first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), OperationLogCsv::text(till.log->entries()));
    // A second export in the same minute keeps the first.
    const QString second = OperationLogCsv::write(till.log->entries(), out.path(), now);
    // The name goes only to the minute, so a second export takes "-2" instead of replacing the
    // first.
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("registro-operazioni-2027-01-02-1015-2.csv"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2); // nothing half-written beside them

    // Stays empty if nothing is thrown, and the comparison below then fails.
    QString refusal;
    try {
        OperationLogCsv::write(till.log->entries(), out.filePath(QStringLiteral("manca")), now);
    } catch (const AppError& e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, QStringLiteral("La cartella scelta non esiste"));
    // The file cannot be made (a folder stands where it would go): the
    // reason shows, and nothing is left half-written.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("registro-operazioni-2027-01-02-1016.csv.parziale")));
    try {
        OperationLogCsv::write(till.log->entries(), out.path(), now.addSecs(60));
        QFAIL("written where no file can be made");
    } catch (const AppError& e) {
        QVERIFY2(
            e.message().startsWith(QStringLiteral("Impossibile scrivere nella cartella")), qPrintable(e.message()));
    }
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("registro-operazioni-2027-01-02-1016.csv"))));
    // QDir::Files leaves folders out, so the one made above is not counted and the two earlier
    // exports are what remains.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(TestOperators)
#include "test_operators.moc"
