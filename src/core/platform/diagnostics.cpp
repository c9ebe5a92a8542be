#include "diagnostics.h"

#include "platform_log.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <cstring>
#include <dbghelp.h>
#include <mutex>
#else
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace Diagnostics
{
namespace
{
constexpr int MaxFrames = 64;

QString frameLine(int index, const QString& text)
{
    return QStringLiteral("#%1 %2").arg(index).arg(text);
}
} // namespace

#ifdef Q_OS_WIN

namespace
{
qint64 fileTimeTo100ns(const FILETIME& t)
{
    return (qint64(t.dwHighDateTime) << 32) | qint64(t.dwLowDateTime);
}
} // namespace

QString stackTrace()
{
    void* frames[MaxFrames];
    const USHORT count = CaptureStackBackTrace(0, MaxFrames, frames, nullptr);
    // DbgHelp is single-threaded; its symbol handler is set up once.
    static std::mutex dbgHelp;
    const std::lock_guard guard(dbgHelp);
    const HANDLE process = GetCurrentProcess();
    static const bool symbols = [process] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        const bool ok = SymInitialize(process, nullptr, TRUE);
        if (!ok)
            qCWarning(lcPlatform) << "Simboli non disponibili per la traccia dello stack:" << GetLastError();
        return ok;
    }();
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME * sizeof(char)];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<DWORD64>(frames[i]);
        QString text = QStringLiteral("0x%1").arg(quint64(address), 0, 16);
        std::memset(buffer, 0, sizeof buffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (symbols && SymFromAddr(process, address, &displacement, symbol))
            text = QString::fromLocal8Bit(symbol->Name) + QStringLiteral("+0x%1 ").arg(quint64(displacement), 0, 16)
                + text;
        lines << frameLine(i, text);
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<ProcessTimes> processTimes()
{
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return std::nullopt;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ProcessTimes times;
    // FILETIME counts 100 ns steps.
    times.sinceStartMs = (fileTimeTo100ns(now) - fileTimeTo100ns(creation)) / 10000;
    times.userCpuMs = fileTimeTo100ns(user) / 10000;
    times.systemCpuMs = fileTimeTo100ns(kernel) / 10000;
    return times;
}

#else

QString stackTrace()
{
    void* frames[MaxFrames];
    const int count = backtrace(frames, MaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << frameLine(i, QString::fromLocal8Bit(symbols ? symbols[i] : "?"));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

#ifdef Q_OS_LINUX
namespace
{
qint64 timevalMs(const timeval& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

// Milliseconds since the kernel started this process: the boot-time clock now
// against the start time (field 22, in clock ticks) in /proc/self/stat.
std::optional<qint64> msSinceProcessStart()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return std::nullopt;
    char buffer[2048] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[n] = 0;
    // The fields are counted after the ")" that ends field 2, the command
    // name, which may itself hold spaces.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return std::nullopt;
    int field = 2;
    std::optional<unsigned long long> start;
    for (const char* c = p + 1; *c; ++c) {
        if (*c == ' ' && ++field == 22) {
            start = std::strtoull(c + 1, nullptr, 10);
            break;
        }
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (!start || ticks <= 0)
        return std::nullopt;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - qint64(*start * 1000 / ticks);
}
} // namespace
#endif

std::optional<ProcessTimes> processTimes()
{
#ifdef Q_OS_LINUX
    const auto since = msSinceProcessStart();
    if (!since)
        return std::nullopt;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    ProcessTimes times;
    times.sinceStartMs = *since;
    times.userCpuMs = timevalMs(usage.ru_utime);
    times.systemCpuMs = timevalMs(usage.ru_stime);
    return times;
#else
    // Other POSIX systems have no portable start time of a process.
    return std::nullopt;
#endif
}

#endif
} // namespace Diagnostics
