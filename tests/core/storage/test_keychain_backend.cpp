#include "common/app_error.h"
#include "storage/keychain_backend.h"

#include <QCoreApplication>
#include <QCoroTimer>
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
        QCoro::waitFor(backend.write(key, QStringLiteral("s3gr€to")));
        QCOMPARE(QCoro::waitFor(backend.read(key)), std::optional<QString>(QStringLiteral("s3gr€to")));
        QCoro::waitFor(backend.write(key, QStringLiteral("nuovo")));
        QCOMPARE(QCoro::waitFor(backend.read(key)), std::optional<QString>(QStringLiteral("nuovo")));
        QCoro::waitFor(backend.remove(key));
        QCOMPARE(QCoro::waitFor(backend.read(key)), std::nullopt);
        // Removing an absent key is not an error.
        QCoro::waitFor(backend.remove(key));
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

// Awaits a void task and gives its failure text ("" on success). The wrapper
// suspends once first: QCoro's waitFor does not return for a task that
// finishes, or fails, without ever suspending.
static QString failureOf(QCoro::Task<> task)
{
    return QCoro::waitFor([](QCoro::Task<> t) -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        try {
            co_await std::move(t);
        } catch (const AppError& e) {
            co_return e.text();
        }
        co_return QString();
    }(std::move(task)));
}

static int childNoKeychain(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    KeychainBackend backend(QStringLiteral("LirenzaTest"));
    const auto value = QCoro::waitFor(backend.read(QStringLiteral("password")));
    std::printf("READ: %s\n", value ? "present" : "absent");
    const QString removeFailure = failureOf(backend.remove(QStringLiteral("password")));
    std::printf("REMOVE: %s\n", removeFailure.isEmpty() ? "ok" : qPrintable(removeFailure));
    const QString writeFailure = failureOf(backend.write(QStringLiteral("password"), QStringLiteral("x")));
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
