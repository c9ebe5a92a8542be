// A backup's thread gives way to the sales: last for the processor and the
// disk, and only that thread.
#include "backup/backup_pace.h"

#include <QTest>
#include <thread>
#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(Q_OS_LINUX)
namespace
{
struct Priority {
    int policy = -1;
    int ioClass = -1;
};

Priority ofThisThread()
{
    Priority p;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &p.policy, &param);
    // ioprio_get(IOPRIO_WHO_PROCESS, 0): the calling thread; the class is
    // in the top bits.
    const long io = syscall(SYS_ioprio_get, 1, 0);
    p.ioClass = io < 0 ? -1 : int(io >> 13);
    return p;
}
} // namespace
#endif

class TestBackupPace : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheCallingThreadIsLowered();
};

void TestBackupPace::onlyTheCallingThreadIsLowered()
{
#if !defined(Q_OS_LINUX)
    QSKIP("Thread priorities are lowered on Linux only");
#else
    const Priority before = ofThisThread();
    QVERIFY(before.policy != SCHED_IDLE);
    QVERIFY(before.ioClass != 3);

    Priority lowered;
    std::thread backup([&lowered] {
        BackupPace::lowerThisThread();
        lowered = ofThisThread();
    });
    backup.join();
    QCOMPARE(lowered.policy, SCHED_IDLE);
    QCOMPARE(lowered.ioClass, 3); // IOPRIO_CLASS_IDLE

    const Priority after = ofThisThread();
    QCOMPARE(after.policy, before.policy);
    QCOMPARE(after.ioClass, before.ioClass);
#endif
}

QTEST_GUILESS_MAIN(TestBackupPace)
#include "test_backup_pace.moc"
