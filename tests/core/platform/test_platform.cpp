/*
 * Exercises file locks, syncing, file replacement, stack traces and process times against the real
 * operating system, in temporary folders. The executable has two roles: main looks at one
 * environment variable first, and either turns into a helper process that holds a lock or runs the
 * tests. The cross-process lock test starts this same executable with the variable set to the lock
 * path, then reads one line of its output to learn how the lock attempt went. The timer must start
 * before anything else in main, because the process time test uses it as a lower bound.
 */
#include "platform/diagnostics.h"
#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <string>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace
{
// Started at the top of main: the process began before it.
QElapsedTimer g_sinceMain;

// The second process of the lock tests is this program again, in lock mode:
// it tries the lock, says what happened, and holds it until its input ends.
constexpr char LockChildVariable[] = "LIRENZA_LOCK_CHILD";

// The answer goes out as a single line on standard output. A refused or failed child exits
// straight after it, while a child that got the lock stays alive until its input closes or it is
// killed.
int runLockChild(const QString& path)
{
    // Lives until the function returns, so the lock is still held while the input loop at the end
    // waits.
    FileLock lock;
    QString error;
    switch (lock.tryLock(path, &error)) {
    case FileLock::Result::Locked:
        // The flush in endl matters: output to a pipe is buffered, and without it the parent would
        // wait for a line that stays in this process.
        std::cout << "locked" << std::endl;
        break;
    case FileLock::Result::HeldElsewhere:
        std::cout << "held-elsewhere" << std::endl;
        return 0;
    case FileLock::Result::Failed:
        std::cout << "failed: " << error.toStdString() << std::endl;
        return 1;
    }
    std::string line;
    // The content of the lines is ignored; getline fails at end of input, and that ends the hold.
    while (std::getline(std::cin, line)) { }
    return 0;
}

// Starts the lock child on path; returns its first line once it has one.
QString startLockChild(QProcess& child, const QString& path)
{
    auto env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the parent's environment, because setProcessEnvironment replaces the
    // whole set and the child may need the usual search paths to start.
    env.insert(QString::fromLatin1(LockChildVariable), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(10000))
        return QStringLiteral("not started: ") + child.errorString();
    // Data can arrive in parts, so one successful wait does not mean a full line is there. The ten
    // seconds apply to each wait. Failures come back as text in place of the answer, so the
    // caller's QCOMPARE prints them.
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(10000))
            return QStringLiteral("no answer: ") + QString::fromLocal8Bit(child.readAllStandardError());
    }
    return QString::fromLocal8Bit(child.readLine()).trimmed();
}

// Kept out of line so that this function has a real frame between the test and the stack trace
// call.
Q_NEVER_INLINE QString traceFromHere()
{
    return Diagnostics::stackTrace();
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void lockExcludesASecondHolderInThisProcess()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("box.lock"));
        // Two lock objects in one process must exclude each other, so a lock owned by the process
        // as a whole would not pass here.
        FileLock first;
        FileLock second;
        QString error;
        QCOMPARE(first.tryLock(path, &error), FileLock::Result::Locked);
        QVERIFY(first.isLocked());
        QCOMPARE(second.tryLock(path, &error), FileLock::Result::HeldElsewhere);
        QVERIFY(!second.isLocked());
        first.unlock();
        // The object that was refused can be used again; a failed attempt leaves it ready for
        // another try.
        QCOMPARE(second.tryLock(path, &error), FileLock::Result::Locked);
    }

    void lockExcludesAnotherProcessUntilItEnds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("box.lock"));
        QString error;

        // We hold it: the other process is refused.
        {
            // The inner scope ends this lock: the second child below can answer "locked" only if
            // the destructor has let it go.
            FileLock mine;
            QCOMPARE(mine.tryLock(path, &error), FileLock::Result::Locked);
            QProcess child;
            QCOMPARE(startLockChild(child, path), QStringLiteral("held-elsewhere"));
            // A refused child exits by itself, so no input has to be closed first.
            QVERIFY(child.waitForFinished(10000));
        }

        // The other process holds it: we are refused until it dies, and its
        // death alone (no unlock) frees the lock.
        QProcess child;
        QCOMPARE(startLockChild(child, path), QStringLiteral("locked"));
        FileLock mine;
        QCOMPARE(mine.tryLock(path, &error), FileLock::Result::HeldElsewhere);
        // Killing skips the child's destructors, so only the system can release the lock. The wait
        // that follows is needed because the kill takes effect some time after the call.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(mine.tryLock(path, &error), FileLock::Result::Locked);
    }

    void lockInAMissingFolderFailsWithAReason()
    {
        QTemporaryDir dir;
        FileLock lock;
        QString error;
        // The temporary folder exists but its subfolder does not. The result must be Failed rather
        // than HeldElsewhere, so that callers can tell a bad path from a busy lock.
        QCOMPARE(lock.tryLock(dir.filePath(QStringLiteral("missing/box.lock")), &error), FileLock::Result::Failed);
        QVERIFY(!lock.isLocked());
        QVERIFY(!error.isEmpty());
    }

    void syncOfARealFileAndFolderSucceeds()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Still in QFile's buffer: the sync must push it out.
        file.write("durable bytes");
        QString error;
        QVERIFY2(DurableFile::syncFile(file, &error), qPrintable(error));
        // Read back while the file is still open, so closing it cannot be what moved the bytes out
        // of the buffer.
        QCOMPARE(readTextFile(file.fileName()), QStringLiteral("durable bytes"));
        QVERIFY2(DurableFile::syncFolder(dir.path(), &error), qPrintable(error));
    }

    void syncFailsCleanlyWithoutAUsableHandle()
    {
        QTemporaryDir dir;
        QString error;

        QFile neverOpened(dir.filePath(QStringLiteral("closed.bin")));
        // A QFile that was not opened has no descriptor to sync, and the call must report that
        // with a reason.
        QVERIFY(!DurableFile::syncFile(neverOpened, &error));
        QVERIFY(!error.isEmpty());

        error.clear();
        QVERIFY(!DurableFile::syncFolder(dir.filePath(QStringLiteral("no-such-folder")), &error));
        QVERIFY(!error.isEmpty());

#ifndef Q_OS_WIN
        // The descriptor is closed behind QFile's back: the system refuses it.
        QFile file(dir.filePath(QStringLiteral("stale.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        ::close(file.handle());
        error.clear();
        // The result is kept in a variable because a failing QVERIFY returns from the function at
        // once, which would skip the close below.
        const bool synced = DurableFile::syncFile(file, &error);
        // Closed again before anything can reuse the descriptor number.
        file.close();
        QVERIFY(!synced);
        QVERIFY(!error.isEmpty());
#endif
    }

    void replaceSwapsInTheNewFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("box"));
        const QString source = dir.filePath(QStringLiteral("box.compact"));
        // Each file is closed by its destructor at the end of its round, so the replacement works
        // on written and closed files.
        for (const auto& [path, text] : {std::pair{target, "old"}, std::pair{source, "new"}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        QString error;
        QVERIFY2(DurableFile::replaceFile(source, target, &error), qPrintable(error));
        QCOMPARE(readTextFile(target), QStringLiteral("new"));
        QVERIFY(!QFile::exists(source));

        // The source was moved away by the first call, so a second one has nothing to move. It
        // must fail and leave the target's content as it was.
        QVERIFY(!DurableFile::replaceFile(source, target, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readTextFile(target), QStringLiteral("new"));
    }

    void stackTraceHasNumberedFramesFromTheCaller()
    {
        const QStringList lines = traceFromHere().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
        // A line such as "#0 name" matches; the number must then equal the line's index, which
        // rules out gaps, repeats and blank lines in the trace.
        static const QRegularExpression frame(QStringLiteral("^#(\\d+) \\S"));
        for (int i = 0; i < lines.size(); ++i) {
            const auto match = frame.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(1).toInt(), i);
        }
        // The test runner's frames are named: the trace reaches the caller's callers.
        QVERIFY2(
            lines.join(QLatin1Char('\n')).contains(QLatin1String("QTest")), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void processTimesArePlausibleAndAdvance()
    {
        // Taken before the timer is read, so the timer may be slightly ahead. The check allows 10
        // ms for that: with 500 ms elapsed, 490 passes and 489 fails.
        const auto first = Diagnostics::processTimes();
        QVERIFY(first.has_value());
        // The process started before main and, for a test run, not long before.
        QVERIFY2(first->sinceStartMs >= g_sinceMain.elapsed() - 10,
            qPrintable(QStringLiteral("%1 < %2").arg(first->sinceStartMs).arg(g_sinceMain.elapsed())));
        QVERIFY(first->sinceStartMs < g_sinceMain.elapsed() + 60000);
        QVERIFY(first->userCpuMs >= 0);
        QVERIFY(first->systemCpuMs >= 0);

        // Busy work until the CPU clock moves; both clocks only go forward.
        std::optional<Diagnostics::ProcessTimes> later = first;
        // Volatile keeps the compiler from removing a loop whose result is not used.
        volatile quint64 sink = 0;
        // Bounds the loop: if the CPU clock stays still for 30 seconds, the check after the loop
        // fails instead of the test hanging.
        QElapsedTimer guard;
        guard.start();
        while (
            later->userCpuMs + later->systemCpuMs == first->userCpuMs + first->systemCpuMs && guard.elapsed() < 30000) {
            for (int i = 0; i < 1000000; ++i)
                sink = sink + quint64(i) * 2654435761u;
            later = Diagnostics::processTimes();
            QVERIFY(later.has_value());
        }
        QVERIFY(later->userCpuMs + later->systemCpuMs > first->userCpuMs + first->systemCpuMs);
        QVERIFY(later->sinceStartMs >= first->sinceStartMs);
    }
};

int main(int argc, char** argv)
{
    g_sinceMain.start();
    // Handled before the application object and the test runner exist, so no test output can come
    // before the child's answer line.
    if (qEnvironmentVariableIsSet(LockChildVariable))
        return runLockChild(qEnvironmentVariable(LockChildVariable));
    QCoreApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
