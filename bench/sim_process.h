#pragma once

// For benchmarks that measure the application's own memory: the portal
// simulator runs as a program of its own, so that what it keeps does not
// count, and the credentials it accepts go to an in-memory secure store.
#include "portal_bench.h"
#include "resident_memory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <cstdio>
#include <unistd.h>

namespace bench
{
using ::residentBytes;

// An empty data folder of this name in the temporary folder, for the store.
inline void useFreshDataRoot(const QString& name)
{
    const QString dataRoot = QDir::tempPath() + QLatin1Char('/') + name;
    QDir(dataRoot).removeRecursively();
    qputenv("LIRENZA_DATA_ROOT", dataRoot.toUtf8());
}

// Starts the simulator program, points the portal settings at it and stores
// the credentials it accepts. False (with the reason printed) when it cannot start.
inline bool startSimulatorProcess(QProcess& sim, SecureStore& secure)
{
    sim.start(QStringLiteral(LIRENZA_PORTAL_SIM_EXE),
        {QStringLiteral("--fiscal-code"), QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("--pin"),
            QStringLiteral("12345678"), QStringLiteral("--password"), QStringLiteral("bench")});
    QByteArray out;
    while (!out.contains("PORTAL_SIM_ADMIN=") && sim.waitForReadyRead(30000))
        out += sim.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        const int eq = line.indexOf('=');
        if (line.startsWith("LIRENZA_PORTAL_"))
            qputenv(line.left(eq).constData(), line.mid(eq + 1).trimmed());
    }
    if (qgetenv("LIRENZA_PORTAL_HOST").isEmpty()) {
        std::fprintf(stderr, "simulator did not start: %s\n", sim.readAllStandardError().constData());
        return false;
    }
    storeCredentials(secure);
    return true;
}
} // namespace bench
