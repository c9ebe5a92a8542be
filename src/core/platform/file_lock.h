#pragma once

#include <QString>

// An exclusive advisory lock on a file, held through an OS lock (flock on
// POSIX, LockFileEx on Windows), so the system releases it when the holding
// process dies. Two FileLock objects exclude each other even within one
// process. The file is created when missing and never written or removed:
// removing it could let two processes each lock a different file of the same
// name.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Result { Locked, HeldElsewhere, Failed };
    // On Failed, error says why.
    Result tryLock(const QString& path, QString* error);
    void unlock();
    bool isLocked() const;

private:
#ifdef Q_OS_WIN
    void* m_handle = nullptr; // HANDLE, kept out of this header
#else
    int m_fd = -1;
#endif
};
