/*
 * Starts the application twice on one temporary data root and checks that the second process gives
 * up without altering a file. The first process is awaited until it reports that it is up, and
 * only then are the files digested, so its own start-up writes are not counted as changes. The
 * second must exit by itself with code 1 and its message on stderr; a second digest of the tree is
 * then compared with the first while the first process still runs.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Every file under root with a digest of its bytes, by relative path.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened keeps this marker, so its appearance or removal still makes
        // two snapshots differ.
        QByteArray digest = "unreadable";
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        files.insert(QDir(root).relativeFilePath(path), digest);
    }
    return files;
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceIsRefusedAndTouchesNothing();
};

void TestSingleInstance::secondInstanceIsRefusedAndTouchesNothing()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("runtime")));
    // The XDG rules require a runtime directory that only its owner can access (mode 0700).
    QFile::setPermissions(
        root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), root.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(LIRENZA_APP_EXE), {});
    QVERIFY(first.waitForStarted());
    QByteArray firstOutput;
    // The macro evaluates its condition repeatedly, so each pass appends what has arrived; a
    // message split across two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("Lirenza avviata."), 60000);
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("Documents/clients.lock"))));
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("Documents/clients.box"))));
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("AppData/prefs.sqlite"))));

    const auto before = snapshot(root.path());
    QProcess second;
    second.setProcessEnvironment(env);
    // Channels stay separate here, unlike the first process, because stderr and stdout are
    // compared exactly.
    second.start(QStringLiteral(LIRENZA_APP_EXE), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(
        QString::fromUtf8(second.readAllStandardError()).trimmed(), QStringLiteral("Lirenza è già in esecuzione."));
    QCOMPARE(second.readAllStandardOutput(), QByteArray()); // it never reached the stores

    // Not one byte of the running instance's files changed, and no file was added.
    QCOMPARE(snapshot(root.path()), before);
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    // Wait for the process to be gone before root's destructor deletes the directory it was using.
    QVERIFY(first.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
