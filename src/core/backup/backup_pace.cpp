#include "backup_pace.h"

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
#if defined(Q_OS_LINUX)
// From the kernel's ioprio interface (no libc wrapper).
constexpr int kIoprioWhoProcess = 1; // with id 0: the calling thread
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
#endif
} // namespace

namespace BackupPace
{
void lowerThisThread()
{
#if defined(Q_OS_LINUX)
    // Both are best effort: a kernel or scheduler without them leaves the
    // thread as it was, and the backup only runs less politely.
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
#endif
}

PacedFile::PacedFile(const QString& path, qint64 stepBytes)
    : QFile(path)
    , m_step(stepBytes)
{
}

qint64 PacedFile::writeData(const char* data, qint64 length)
{
    const qint64 n = QFile::writeData(data, length);
    if (n <= 0)
        return n;
    m_written += n;
#if defined(Q_OS_LINUX)
    // Whole pages only: a page still being written out would hold up the
    // next write into it.
    const qint64 end = m_written & ~qint64(4095);
    if (end - m_sent >= m_step) {
        const int fd = handle();
        // Written out and waited for, then let go. A write error is reported
        // here: once seen, the final sync would not see it again.
        int rc;
        do {
            rc = sync_file_range(fd, m_sent, end - m_sent,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            setErrorString(qt_error_string(errno));
            return -1;
        }
        posix_fadvise(fd, m_sent, end - m_sent, POSIX_FADV_DONTNEED);
        m_sent = end;
    }
#endif
    return n;
}
} // namespace BackupPace
