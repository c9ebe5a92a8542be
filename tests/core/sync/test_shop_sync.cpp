// The sync of several tills against a real PostgreSQL server (the test
// session's throw-away cluster), each shop prepared by the real script.
// The same program is the till killed in the middle of a sync: with
// --sync-child it runs one till's sync and dies at the step it is given.
#include "support/run_task.h"
#include "support/shop_server.h"
#include "sync/outbox.h"
#include "sync/sync_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace
{
using namespace std::chrono_literals;
constexpr int kWait = 60000;

// Bounds generous enough for a busy machine; a short poll so that a till
// finds a restored server soon (what is tested does not depend on it).
SyncTuning tuning(std::chrono::milliseconds poll = 200ms, int batch = 200)
{
    return {30s, poll, batch};
}

QByteArray sale(double total, const QString& item, int units)
{
    return QStringLiteral(R"({"total":%1,"stock":[{"item":"%2","delta":%3}]})")
        .arg(total)
        .arg(item)
        .arg(-units)
        .toUtf8();
}

// A till: its own local database with the outbox, and its sync.
struct TestTill {
    TestTill(const TestShopServer::Till& till, SyncTuning t = tuning())
        : name(till.config.till)
        , path(dir.filePath(QStringLiteral("prefs.sqlite")))
        , local(path)
        , sync(std::make_unique<SyncService>(till.config, till.password, path, t))
    {
    }
    qint64 append(const QByteArray& payload, const QString& kind = QStringLiteral("sale"))
    {
        const qint64 seq = local.append(name, kind, payload);
        sync->wake();
        return seq;
    }
    // The events of the other tills, as this till has stored them.
    QStringList received()
    {
        QStringList out;
        for (const Outbox::Received& r : local.received())
            out << QStringLiteral("%1/%2").arg(r.event.till).arg(r.event.seq);
        return out;
    }

    QString name;
    QTemporaryDir dir;
    QString path;
    Outbox local;
    std::unique_ptr<SyncService> sync;
};

QString textOf(PgLink& link, const QByteArray& sql)
{
    const PgRows rows = link.exec(sql);
    QStringList lines;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columns(); ++c)
            cells << rows.text(r, c);
        lines << cells.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// The events of each till on the server in its own order, with whether the
// server's versions follow that order.
QString serverEvents(const TestShopServer& shop)
{
    PgLink admin = shop.admin();
    return textOf(admin,
        "SELECT till, string_agg(seq::text, ',' ORDER BY seq),"
        " bool_and(version_in_order) FROM (SELECT till, seq,"
        "  version > coalesce(lag(version) OVER (PARTITION BY till ORDER BY seq), 0) AS version_in_order"
        "  FROM shop.events) e GROUP BY till ORDER BY till");
}

#ifdef Q_OS_UNIX
// The till killed in the middle of a sync: runs one pass of its sync and
// raises SIGKILL at the given step (or none: runs until its outbox is empty
// and everything is pulled). The till's settings come in the environment.
int syncChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QByteArray kill = argv[3];
    ShopServerConfig config;
    config.host = qEnvironmentVariable("SYNC_CHILD_HOST");
    config.port = qEnvironmentVariableIntValue("SYNC_CHILD_PORT");
    config.database = qEnvironmentVariable("SYNC_CHILD_DB");
    config.till = qEnvironmentVariable("SYNC_CHILD_TILL");
    config.role = qEnvironmentVariable("SYNC_CHILD_ROLE");
    config.caFile = qEnvironmentVariable("SYNC_CHILD_CA");
    SyncService sync(config, qEnvironmentVariable("SYNC_CHILD_PASSWORD"), path, tuning(1h, 2));
    const QMap<QByteArray, SyncStep> steps{{"sent", SyncStep::Sent}, {"removed", SyncStep::Removed},
        {"fetched", SyncStep::Fetched}, {"stored", SyncStep::Stored}};
    if (steps.contains(kill)) {
        const SyncStep at = steps.value(kill);
        sync.setProbe([at](SyncStep step, qint64) {
            if (step == at)
                std::raise(SIGKILL);
        });
    }
    int status = 3;
    QObject::connect(&sync, &SyncService::passFinished, &app, [&] {
        status = sync.pending() == 0 ? 0 : 4;
        app.quit();
    });
    QObject::connect(&sync, &SyncService::stateChanged, &app, [&] {
        if (sync.state() == SyncService::State::Offline || sync.state() == SyncService::State::Failing) {
            std::fprintf(stderr, "%s\n", qPrintable(sync.error()));
            app.quit();
        }
    });
    sync.start();
    app.exec();
    return status;
}
#endif
} // namespace

class TestShopSync : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!TestShopServer::available())
            QSKIP(qPrintable(TestShopServer::skipReason()));
    }

    // Two tills selling the same item, each offline at first, their clocks
    // minutes apart: every sale is on the server once, in each till's own
    // order; the stock counts both; the day's view adds up both tills; each
    // till receives the other's sales in order (the second one only through
    // the server's notification: its poll never comes).
    void twoTillsOutOfOrder()
    {
        TestShopServer shop({QStringLiteral("uno"), QStringLiteral("due")});
        TestTill uno(shop.till(QStringLiteral("uno")));
        TestTill due(shop.till(QStringLiteral("due")), tuning(1h));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Written while neither is syncing; "due"'s clock is seven minutes behind.
        for (int i = 0; i < 3; ++i) {
            Outbox::append(uno.local.database(), uno.name, QStringLiteral("sale"),
                sale(1.5, QStringLiteral("CAFFE"), 1), now.addSecs(i));
            Outbox::append(due.local.database(), due.name, QStringLiteral("sale"),
                sale(2.25, QStringLiteral("CAFFE"), 2), now.addSecs(-7 * 60 + i));
        }
        due.sync->start();
        QTRY_COMPARE_WITH_TIMEOUT(shop.adminNumber("SELECT count(*) FROM shop.events"), 3, kWait);
        uno.sync->start();
        uno.append(sale(1.5, QStringLiteral("CAFFE"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(shop.adminNumber("SELECT count(*) FROM shop.events"), 7, kWait);

        QTRY_COMPARE_WITH_TIMEOUT(due.received(), QStringList({"uno/1", "uno/2", "uno/3", "uno/4"}), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(uno.received(), QStringList({"due/1", "due/2", "due/3"}), kWait);
        QCOMPARE(serverEvents(shop), QStringLiteral("due 1,2,3 t\nuno 1,2,3,4 t"));
        PgLink admin = shop.admin();
        QCOMPARE(textOf(admin, "SELECT item, delta FROM shop.stock"), QStringLiteral("CAFFE -10"));
        QCOMPARE(textOf(admin, "SELECT till, documents, total FROM shop.day_totals ORDER BY till"),
            QStringLiteral("due 3 6.75\nuno 4 6.0"));
        QCOMPARE(textOf(admin, "SELECT sum(total) FROM shop.register"), QStringLiteral("12.75"));
        // The till's clock is kept as it was, not the server's.
        QCOMPARE(
            admin
                .exec("SELECT count(*) FROM shop.events WHERE till = 'due' AND at < received_at - interval '6 minutes'")
                .number(0, 0),
            3);
    }

    // An event whose transaction commits late, after one sent later by
    // another till, is still pulled by a third that read in between.
    void lateCommitNotPassedOver()
    {
        TestShopServer shop({QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("tre")});
        TestTill uno(shop.till(QStringLiteral("uno")));
        TestTill tre(shop.till(QStringLiteral("tre")));
        tre.sync->start();
        uno.sync->start();
        QTRY_COMPARE_WITH_TIMEOUT(tre.sync->state(), SyncService::State::Connected, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->state(), SyncService::State::Connected, kWait);

        PgLink due = shop.as(QStringLiteral("due"));
        due.exec("BEGIN");
        due.exec("INSERT INTO shop.events (event_id, till, seq, at, kind, payload)"
                 " VALUES (gen_random_uuid(), 'due', 1, now(), 'sale', '{\"total\": 1}')");
        uno.append(sale(1.0, QStringLiteral("PANE"), 1));
        // "uno" is either held back until "due" commits, or already through.
        QTRY_VERIFY_WITH_TIMEOUT(
            shop.adminNumber("SELECT count(*) FROM pg_stat_activity"
                             " WHERE wait_event_type = 'Lock' AND application_name = 'lirenza uno'")
                    + shop.adminNumber("SELECT count(*) FROM shop.events WHERE till = 'uno'")
                == 1,
            kWait);
        // "tre" reads the server meanwhile.
        QSignalSpy passes(tre.sync.get(), &SyncService::passFinished);
        tre.sync->wake();
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty(), kWait);
        due.exec("COMMIT");
        QTRY_COMPARE_WITH_TIMEOUT(tre.received(), QStringList({"due/1", "uno/1"}), kWait);
    }

    // An event sent again (its answer lost) is applied once, effects and all.
    void deliveredTwice()
    {
        TestShopServer shop({QStringLiteral("uno")});
        TestTill uno(shop.till(QStringLiteral("uno")));
        uno.append(sale(3.0, QStringLiteral("ACQUA"), 2));
        uno.append(sale(4.0, QStringLiteral("ACQUA"), 1));
        QSqlQuery copy(uno.local.database());
        QVERIFY(copy.exec(QStringLiteral("CREATE TABLE sent AS SELECT * FROM outbox")));
        auto sentBy = [](const QSignalSpy& passes) {
            qint64 sent = 0;
            for (const QList<QVariant>& pass : passes)
                sent += pass.at(0).toLongLong();
            return sent;
        };
        QSignalSpy first(uno.sync.get(), &SyncService::passFinished);
        uno.sync->start();
        QTRY_COMPARE_WITH_TIMEOUT(sentBy(first), 2, kWait);
        QCOMPARE(shop.adminNumber("SELECT count(*) FROM shop.events"), 2);

        // The same two events, with their ids and numbers, in the outbox once more.
        QSignalSpy again(uno.sync.get(), &SyncService::passFinished);
        QVERIFY(copy.exec(QStringLiteral("INSERT INTO outbox SELECT * FROM sent")));
        uno.sync->wake();
        QTRY_COMPARE_WITH_TIMEOUT(sentBy(again), 2, kWait);
        QCOMPARE(uno.local.pendingCount(), 0);
        QCOMPARE(uno.sync->state(), SyncService::State::Connected);
        PgLink admin = shop.admin();
        QCOMPARE(textOf(admin, "SELECT count(*), sum(total) FROM shop.register"), QStringLiteral("2 7"));
        QCOMPARE(textOf(admin, "SELECT item, delta FROM shop.stock"), QStringLiteral("ACQUA -3"));
    }

    // The server gone (its port closed, every connection cut) and back: the
    // till shows it is offline with what waits, and then sends everything once.
    void serverGoneAndBack()
    {
        TestShopServer shop({QStringLiteral("uno")});
        ServerRelay relay(quint16(shop.till(QStringLiteral("uno")).config.port));
        TestTill uno(shop.tillThrough(QStringLiteral("uno"), relay.port()));
        uno.sync->start();
        uno.append(sale(1.0, QStringLiteral("PANE"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(shop.adminNumber("SELECT count(*) FROM shop.events"), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->state(), SyncService::State::Connected, kWait);

        relay.cut();
        for (int i = 0; i < 4; ++i)
            uno.append(sale(1.0, QStringLiteral("PANE"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->state(), SyncService::State::Offline, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->pending(), 4, kWait);
        QVERIFY(!uno.sync->error().isEmpty());

        relay.restore();
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->pending(), 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->state(), SyncService::State::Connected, kWait);
        QCOMPARE(serverEvents(shop), QStringLiteral("uno 1,2,3,4,5 t"));
        QCOMPARE(shop.adminNumber("SELECT -delta FROM shop.stock WHERE item = 'PANE'"), 5);
    }

    // Two tills asking for invoice numbers at the same moment: while the
    // year's counter is held, both requests wait on it; then each gets its
    // own number, and so on for many at once.
    void invoiceNumbersAtTheSameMoment()
    {
        TestShopServer shop({QStringLiteral("uno"), QStringLiteral("due")});
        TestTill uno(shop.till(QStringLiteral("uno")));
        TestTill due(shop.till(QStringLiteral("due")));
        uno.sync->start();
        due.sync->start();
        QTRY_COMPARE_WITH_TIMEOUT(uno.sync->state(), SyncService::State::Connected, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(due.sync->state(), SyncService::State::Connected, kWait);

        PgLink holder = shop.admin();
        holder.exec("BEGIN");
        holder.exec("INSERT INTO shop.invoice_counters VALUES (2027, 0)");
        holder.exec("SELECT * FROM shop.invoice_counters WHERE year = 2027 FOR UPDATE");
        QList<int> numbers;
        auto take = [&numbers](SyncService* s) -> QCoro::Task<> { numbers << co_await s->takeInvoiceNumber(2027); };
        std::vector<QCoro::Task<>> asked;
        asked.push_back(take(uno.sync.get()));
        asked.push_back(take(due.sync.get()));
        QTRY_COMPARE_WITH_TIMEOUT(
            shop.adminNumber("SELECT count(*) FROM pg_stat_activity"
                             " WHERE wait_event_type = 'Lock' AND application_name LIKE 'lirenza %'"),
            2, kWait);
        QVERIFY(numbers.isEmpty());
        holder.exec("COMMIT");
        QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), 2, kWait);

        for (int i = 0; i < 10; ++i) {
            asked.push_back(take(uno.sync.get()));
            asked.push_back(take(due.sync.get()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), 22, kWait);
        std::sort(numbers.begin(), numbers.end());
        QList<int> expected;
        for (int n = 1; n <= 22; ++n)
            expected << n;
        QCOMPARE(numbers, expected);
        PgLink admin = shop.admin();
        QCOMPARE(textOf(admin, "SELECT till, count(*) FROM shop.invoice_numbers GROUP BY till ORDER BY till"),
            QStringLiteral("due 11\nuno 11"));
    }

    // A till that cannot reach the server cannot number an invoice, and says why.
    void invoiceNumberOffline()
    {
        TestShopServer shop({QStringLiteral("uno")});
        ServerRelay relay(quint16(shop.till(QStringLiteral("uno")).config.port));
        relay.cut();
        TestTill uno(shop.tillThrough(QStringLiteral("uno"), relay.port()));
        uno.sync->start();
        const QString failure = testsupport::failureOf(uno.sync->takeInvoiceNumber(2027), kWait);
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: Impossibile avere il numero della fattura dal server "
                                                   "del negozio")),
            qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("La fattura non può essere emessa senza collegamento")));
        QCOMPARE(shop.adminNumber("SELECT count(*) FROM shop.invoice_numbers"), 0);
    }

    // What a till's own role may not do on the server.
    void tillRoleRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");
        const QByteArray event = "(gen_random_uuid(), 'due', 1, now(), 'sale', '{\"total\": 1}')";
        QTest::newRow("another till's event")
            << "INSERT INTO shop.events (event_id, till, seq, at, kind, payload) VALUES " + event;
        QTest::newRow("its own event changed")
            << QByteArray("UPDATE shop.events SET payload = '{}' WHERE till = 'uno'");
        QTest::newRow("its own event removed") << QByteArray("DELETE FROM shop.events WHERE till = 'uno'");
        QTest::newRow("the version chosen")
            << QByteArray("INSERT INTO shop.events (event_id, till, seq, at, kind, payload, version)"
                          " VALUES (gen_random_uuid(), 'uno', 9, now(), 'sale', '{}', 1)");
        QTest::newRow("stock written") << QByteArray("INSERT INTO shop.stock_deltas (event_id, line, item, delta)"
                                                     " SELECT event_id, 9, 'X', 100 FROM shop.events LIMIT 1");
        QTest::newRow("register written") << QByteArray("DELETE FROM shop.register");
        QTest::newRow("invoice counter set") << QByteArray("UPDATE shop.invoice_counters SET last_number = 0");
        QTest::newRow("version clock set") << QByteArray("UPDATE shop.version_clock SET last = 0");
        QTest::newRow("another till's role taken")
            << QByteArray("INSERT INTO shop.tills (till, role) VALUES ('tre', 'x')");
        QTest::newRow("password hashes read") << QByteArray("SELECT rolpassword FROM pg_authid");
        QTest::newRow("the other till's role") << QByteArray("SET ROLE {due}");
        QTest::newRow("a table of its own") << QByteArray("CREATE TABLE shop.mine (x int)");
        QTest::newRow("the owner's trigger called") << QByteArray("SELECT shop.stamp_event()");
    }

    void tillRoleRefused()
    {
        QFETCH(QByteArray, sql);
        // One shop for all the rows: one event and one invoice number of "uno".
        auto& shop = m_refusals;
        if (!shop) {
            shop = std::make_unique<TestShopServer>(QStringList{QStringLiteral("uno"), QStringLiteral("due")});
            PgLink uno = shop->as(QStringLiteral("uno"));
            uno.exec("INSERT INTO shop.events (event_id, till, seq, at, kind, payload)"
                     " VALUES (gen_random_uuid(), 'uno', 1, now(), 'sale', '{\"total\": 1}')");
            uno.exec("SELECT shop.next_invoice_number(2027)");
        }
        PgLink uno = shop->as(QStringLiteral("uno"));
        sql.replace("{due}", shop->till(QStringLiteral("due")).config.role.toUtf8());
        try {
            uno.exec(sql);
            QFAIL("the server let the till do it");
        } catch (const PgError& e) {
            QVERIFY2(!e.linkLost(), qPrintable(e.message()));
            QCOMPARE(e.sqlState(), QByteArray("42501")); // insufficient privilege
        }
        // Nothing changed.
        QCOMPARE(shop->adminNumber("SELECT count(*) FROM shop.events"), 1);
        QCOMPARE(shop->adminNumber("SELECT count(*) FROM shop.register"), 1);
        QCOMPARE(shop->adminNumber("SELECT last_number FROM shop.invoice_counters"), 1);
    }

    // A till of one shop cannot open another shop's database.
    void otherShopRefused()
    {
        TestShopServer mine({QStringLiteral("uno")});
        TestShopServer other({QStringLiteral("uno")});
        TestShopServer::Till t = mine.till(QStringLiteral("uno"));
        t.config.database = other.database();
        PgLink link(t.config.linkParameters(t.password, 30s), 30s);
        try {
            link.open();
            QFAIL("the till reached another shop's database");
        } catch (const PgError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("permission denied")), qPrintable(e.message()));
        }
    }

#ifdef Q_OS_UNIX
    // A till killed at each step of a sync, then started again: nothing is
    // lost, nothing is applied twice, on the server or in its own database.
    void killedInTheMiddle_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::newRow("server committed, outbox still full") << QByteArray("sent");
        QTest::newRow("outbox emptied by one batch") << QByteArray("removed");
        QTest::newRow("others' events read, not stored") << QByteArray("fetched");
        QTest::newRow("others' events stored") << QByteArray("stored");
    }

    void killedInTheMiddle()
    {
        QFETCH(QByteArray, step);
        TestShopServer shop({QStringLiteral("uno"), QStringLiteral("due")});
        {
            TestTill due(shop.till(QStringLiteral("due")));
            for (int i = 0; i < 5; ++i)
                due.append(sale(2.0, QStringLiteral("TE"), 1));
            due.sync->start();
            QTRY_COMPARE_WITH_TIMEOUT(shop.adminNumber("SELECT count(*) FROM shop.events"), 5, kWait);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            Outbox local(path);
            for (int i = 0; i < 5; ++i)
                local.append(QStringLiteral("uno"), QStringLiteral("sale"), sale(1.0, QStringLiteral("TE"), 1));
        }
        const TestShopServer::Till& uno = shop.till(QStringLiteral("uno"));
        auto runChild = [&](const QByteArray& kill) {
            QProcess child;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("SYNC_CHILD_HOST"), uno.config.host);
            e.insert(QStringLiteral("SYNC_CHILD_PORT"), QString::number(uno.config.port));
            e.insert(QStringLiteral("SYNC_CHILD_DB"), uno.config.database);
            e.insert(QStringLiteral("SYNC_CHILD_TILL"), uno.config.till);
            e.insert(QStringLiteral("SYNC_CHILD_ROLE"), uno.config.role);
            e.insert(QStringLiteral("SYNC_CHILD_CA"), uno.config.caFile);
            e.insert(QStringLiteral("SYNC_CHILD_PASSWORD"), uno.password);
            child.setProcessEnvironment(e);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--sync-child"), path, QString::fromLatin1(kill)});
            if (!child.waitForFinished(kWait))
                child.kill();
            return std::pair(child.exitStatus(), child.exitCode());
        };
        const auto killed = runChild(step);
        QCOMPARE(killed.first, QProcess::CrashExit);
        const auto again = runChild("none");
        QCOMPARE(again, std::pair(QProcess::NormalExit, 0));

        QCOMPARE(serverEvents(shop), QStringLiteral("due 1,2,3,4,5 t\nuno 1,2,3,4,5 t"));
        QCOMPARE(shop.adminNumber("SELECT -delta FROM shop.stock WHERE item = 'TE'"), 10);
        QCOMPARE(shop.adminNumber("SELECT count(*) FROM shop.register"), 10);
        Outbox local(path);
        QCOMPARE(local.pendingCount(), 0);
        QStringList received;
        for (const Outbox::Received& r : local.received())
            received << QStringLiteral("%1/%2").arg(r.event.till).arg(r.event.seq);
        QCOMPARE(received, QStringList({"due/1", "due/2", "due/3", "due/4", "due/5"}));
    }
#endif

private:
    std::unique_ptr<TestShopServer> m_refusals;
};

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    if (argc == 4 && qstrcmp(argv[1], "--sync-child") == 0)
        return syncChild(argc, argv);
#endif
    QCoreApplication app(argc, argv);
    TestShopSync test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shop_sync.moc"
