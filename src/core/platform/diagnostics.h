#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// What the error log and the start-up report need from the system.
namespace Diagnostics
{
// The calling thread's stack, innermost frame first, one "#<n> <frame>" line
// per frame; the frame names a function where the system can tell.
QString stackTrace();

struct ProcessTimes {
    qint64 sinceStartMs = 0; // wall-clock time since the system started the process
    qint64 userCpuMs = 0;
    qint64 systemCpuMs = 0;
};
// The current process's times; nullopt where the system does not tell.
std::optional<ProcessTimes> processTimes();
} // namespace Diagnostics
