// "Più casse" against the test session's real PostgreSQL server: the lines
// the preparing script prints, pasted and saved, connect the till; the
// password lives in the secure store only; a wrong setup is refused or shows
// why it cannot connect.
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/storage_paths.h"
#include "support/run_task.h"
#include "support/shop_server.h"
#include "support/test_shop.h"
#include "sync/shop_link.h"
#include "tills/piu_casse_view_model.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace
{
// Upper limit in milliseconds for the QTRY checks, which return as soon as their condition holds;
// a full minute passes only on failure.
constexpr int kWait = 60000;
using testsupport::failureOf;
using testsupport::runTask;

// Every preference as text, to look for a secret in it.
QString allPreferences(PreferenceStore& prefs)
{
    // One key=value line per preference, taken from the stored rows. Keys are included, so a
    // secret that ended up in a key would be found as well.
    QString all;
    for (const QString& key : prefs.keys())
        all += key + QLatin1Char('=') + prefs.storedRow(key).value_or(PreferenceStore::StoredRow{}).value
            + QLatin1Char('\n');
    return all;
}
} // namespace

class TestPiuCasse : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and data row. A skip here keeps the body from running, so
    // without a server even the tests that never open a connection are skipped.
    void init()
    {
        if (!TestShopServer::available())
            QSKIP(qPrintable(TestShopServer::skipReason()));
    }

    // Follows one till through its life: off, pasted, saved, connected, started again from the
    // saved settings, then removed.
    void pastedLinesConnect()
    {
        TestShopServer shop({QStringLiteral("banco")});
        const TestShopServer::Till& till = shop.till(QStringLiteral("banco"));
        TestContext t;
        PiuCasseViewModel vm(t.app);
        vm.load();
        QCOMPARE(vm.state(), QStringLiteral("off"));

        QVERIFY(vm.paste(till.printed));
        QCOMPARE(vm.property("host").toString(), till.config.host);
        QCOMPARE(vm.property("role").toString(), till.config.role);
        runTask(vm.store());
        // The end of store() does not mean the link is up yet, so the state is polled while the
        // event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), QStringLiteral("connected"), kWait);
        QCOMPARE(vm.stateText(), QStringLiteral("Collegata al server del negozio"));
        // Confirms the connection from the server's side: the shop has a single till, so one row
        // with a contact time is this one.
        QTRY_VERIFY_WITH_TIMEOUT(
            shop.adminNumber("SELECT count(*) FROM shop.tills WHERE last_contact IS NOT NULL") == 1, kWait);

        // The password is in the secure store, and nowhere in the preferences.
        QCOMPARE(runTask(t.root.secure().readOrEmpty(ShopServerSecret::key)), till.password);
        QVERIFY(!allPreferences(t.root.prefs()).contains(till.password));
        // Guards the check above: the role must show up in the same text, otherwise an empty dump
        // would pass as free of the password.
        QVERIFY(allPreferences(t.root.prefs()).contains(till.config.role));

        // The next start connects with what was saved; the page shows it
        // without the password.
        ShopLink again(t.root.prefs(), t.root.secure());
        // A second link on the same two stores gets no pasted lines, so it can connect only with
        // what was saved.
        runTask(again.start());
        QTRY_COMPARE_WITH_TIMEOUT(again.state(), QStringLiteral("connected"), kWait);
        PiuCasseViewModel reopened(t.app);
        reopened.load();
        QCOMPARE(reopened.property("database").toString(), shop.database());
        QCOMPARE(reopened.property("password").toString(), QString());
        QVERIFY(reopened.property("certificate").toString().startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----")));

        // Removed: no server, no password kept.
        runTask(vm.remove());
        QCOMPARE(vm.state(), QStringLiteral("off"));
        // read() is used here, not readOrEmpty(), because it tells a deleted password from one
        // stored as empty text.
        QVERIFY(!runTask(t.root.secure().read(ShopServerSecret::key)).has_value());
        QVERIFY(!t.app.shopLink().configured());
    }

    // A server whose certificate the given CA did not sign is not trusted.
    void wrongAuthorityRefused()
    {
        TestShopServer shop({QStringLiteral("banco")});
        TestContext t;
        PiuCasseViewModel vm(t.app);
        vm.load();
        QVERIFY(vm.paste(shop.till(QStringLiteral("banco")).printed));
        QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        if (!system.open(QIODevice::ReadOnly))
            QSKIP("no system CA bundle to stand for another authority");
        // Has to come after paste(), which fills in the right certificate. All other fields stay
        // valid, so the authority is the one thing wrong.
        vm.setProperty("certificate", QString::fromUtf8(system.readAll()));
        runTask(vm.store());
        // store() itself succeeds, since the text is a well-formed certificate; the mismatch shows
        // up later, when the link tries to connect.
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), QStringLiteral("offline"), kWait);
        QVERIFY2(vm.stateText().contains(QStringLiteral("certificate verify failed")), qPrintable(vm.stateText()));
        // The refusal comes before the till can record any contact on the server.
        QCOMPARE(shop.adminNumber("SELECT count(*) FROM shop.tills WHERE last_contact IS NOT NULL"), 0);
    }

    // Each row spoils one field of an otherwise complete setup and gives the exact message
    // expected for it.
    void refused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no host") << "host"
                                 << ""
                                 << "Compila server, database, nome della cassa e ruolo";
        QTest::newRow("port not a number") << "port"
                                           << "54x"
                                           << "La porta deve essere un numero tra 1 e 65535";
        QTest::newRow("port out of range") << "port"
                                           << "70000"
                                           << "La porta deve essere un numero tra 1 e 65535";
        QTest::newRow("no password") << "password"
                                     << ""
                                     << "Inserisci la password del ruolo della cassa";
        QTest::newRow("no certificate") << "certificate"
                                        << "ciao"
                                        << "Incolla il certificato della CA del server (-----BEGIN CERTIFICATE----- …)";
    }

    void refused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // The "ca:" part is left empty here; the certificate is set from a file further down.
        static const QString lines = QStringLiteral("server=127.0.0.1\nporta=5432\ndatabase=bar\ncassa=uno\n"
                                                    "ruolo=bar_till_uno\npassword=segreta\nca:\n");
        TestContext t;
        PiuCasseViewModel vm(t.app);
        vm.load();
        QVERIFY(vm.paste(lines));
        QFile ca(qEnvironmentVariable("LIRENZA_PG_CA"));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        vm.setProperty("certificate", QString::fromUtf8(ca.readAll()));
        // Set last, so that the row's value wins over the pasted lines and, for the certificate
        // row, over the good certificate. The field must match a declared property: for an unknown
        // name, Qt would add a dynamic property and leave the setup valid.
        vm.setProperty(field.toUtf8().constData(), value);
        QCOMPARE(failureOf(vm.store()), QStringLiteral("Exception: ") + message);
        // A refused setup leaves nothing behind, neither link settings nor a password, so the
        // checks must run before anything is saved.
        QVERIFY(!t.app.shopLink().configured());
        QVERIFY(!runTask(t.root.secure().read(ShopServerSecret::key)).has_value());
    }

    // Text without the expected lines is turned down by paste() itself, with one message and the
    // host field still empty.
    void notTheScriptsLines()
    {
        TestContext t;
        PiuCasseViewModel vm(t.app);
        vm.load();
        QSignalSpy messages(&vm, &PiuCasseViewModel::message);
        QVERIFY(!vm.paste(QStringLiteral("buongiorno")));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(vm.property("host").toString(), QString());
    }
};

// A core application without a GUI is enough here, and it supplies the event loop that the waiting
// checks need.
QTEST_GUILESS_MAIN(TestPiuCasse)
#include "test_piu_casse.moc"
