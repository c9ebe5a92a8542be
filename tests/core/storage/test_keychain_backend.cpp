#include "common/app_error.h"
#include "storage/keychain_backend.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

// Runs the real keychain backend against the Secret Service of the session
// bus (gnome-keyring, started by scripts/test-session.sh).
class TestKeychainBackend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            if (qEnvironmentVariableIsSet("LIRENZA_REQUIRE_KEYRING"))
                QFAIL("no D-Bus session for the keyring test");
            QSKIP("no D-Bus session: run through scripts/test.sh for the keyring test");
        }
    }

    void writeReadRemoveRoundTrip()
    {
        KeychainBackend backend(QStringLiteral("LirenzaTest"));
        const QString key = QStringLiteral("password");
        testsupport::runTask(backend.write(key, QStringLiteral("s3gr€to")));
        QCOMPARE(testsupport::runTask(backend.read(key)), std::optional<QString>(QStringLiteral("s3gr€to")));
        testsupport::runTask(backend.write(key, QStringLiteral("nuovo")));
        QCOMPARE(testsupport::runTask(backend.read(key)), std::optional<QString>(QStringLiteral("nuovo")));
        testsupport::runTask(backend.remove(key));
        QCOMPARE(testsupport::runTask(backend.read(key)), std::nullopt);
        // Removing an absent key is not an error.
        testsupport::runTask(backend.remove(key));
    }

    // Without any Secret Service, saving fails with an Italian message, and
    // reading or removing does not stop the application.
    void noKeychainFailsSavingClearly()
    {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lirenza-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-no-keychain")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("READ: absent")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("REMOVE: ok")), qPrintable(out));
        QVERIFY2(
            out.contains(QStringLiteral("WRITE: Exception: Impossibile salvare i dati riservati")), qPrintable(out));
        QCOMPARE(child.exitCode(), 0);
    }
};

static int childNoKeychain(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    KeychainBackend backend(QStringLiteral("LirenzaTest"));
    const auto value = testsupport::runTask(backend.read(QStringLiteral("password")));
    std::printf("READ: %s\n", value ? "present" : "absent");
    const QString removeFailure = testsupport::failureOf(backend.remove(QStringLiteral("password")));
    std::printf("REMOVE: %s\n", removeFailure.isEmpty() ? "ok" : qPrintable(removeFailure));
    const QString writeFailure = testsupport::failureOf(backend.write(QStringLiteral("password"), QStringLiteral("x")));
    std::printf("WRITE: %s\n", writeFailure.isEmpty() ? "saved" : qPrintable(writeFailure));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--child-no-keychain") == 0)
        return childNoKeychain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKeychainBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keychain_backend.moc"
