#pragma once

#include <QFile>

// How a backup keeps out of the way of the sales that commit to the same
// disk while it runs.
namespace BackupPace
{
// Puts the calling thread last in line for the processor and the disk: the
// scheduler's idle class and the idle I/O class, where the system has them.
// For a thread of its own that ends with the backup: an ordinary process can
// lower these but not raise them again.
void lowerThisThread();

// A file written out in bounded steps: every stepBytes, what was written is
// sent to the disk and waited for, then dropped from the page cache. A sale's
// flush never finds more than one step of the backup queued ahead of it, and
// the final sync has little left to do. For a file written in order from its
// start; open it Unbuffered so that every write reaches the file at once.
class PacedFile : public QFile
{
public:
    explicit PacedFile(const QString& path, qint64 stepBytes = 256 * 1024);

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    const qint64 m_step;
    qint64 m_written = 0;
    qint64 m_sent = 0;
};
} // namespace BackupPace
