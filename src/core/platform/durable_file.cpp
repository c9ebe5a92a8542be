#include "durable_file.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace DurableFile
{
namespace
{
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

#ifdef Q_OS_WIN

bool syncFile(QFile& file, QString* error)
{
    if (!file.isOpen() || file.handle() < 0)
        return fail(error, QStringLiteral("file non aperto"));
    if (!file.flush())
        return fail(error, file.errorString());
    // QFile's handle is a C runtime descriptor over the Win32 handle.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE)
        return fail(error, qt_error_string(int(GetLastError())));
    if (!FlushFileBuffers(handle))
        return fail(error, qt_error_string(int(GetLastError())));
    return true;
}

bool syncFolder(const QString& path, QString* error)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // A folder opens only with backup semantics; write access lets the flush
    // below reach its entries.
    HANDLE folder = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return fail(error, qt_error_string(int(GetLastError())));
    // NTFS journals folder entries itself; the flush only hurries them, so a
    // refusal (some volumes reject it for folders) is not a failure.
    FlushFileBuffers(folder);
    CloseHandle(folder);
    return true;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    // Plain rename refuses an existing target on Windows; write-through
    // returns only once the move is on disk.
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(error, qt_error_string(int(GetLastError())));
    return true;
}

#else

bool syncFile(QFile& file, QString* error)
{
    if (!file.isOpen() || file.handle() < 0)
        return fail(error, qt_error_string(EBADF));
    if (!file.flush())
        return fail(error, file.errorString());
    int rc;
    do {
        rc = ::fsync(file.handle());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return fail(error, qt_error_string(errno));
    return true;
}

bool syncFolder(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, qt_error_string(errno));
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        return fail(error, qt_error_string(err));
    return true;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(error, qt_error_string(errno));
    return true;
}

#endif
} // namespace DurableFile
