#include "first_frame.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <utility>

namespace
{
// Milliseconds since the kernel started this process: the boot-time clock now
// against the process start time in /proc/self/stat.
qint64 msSinceProcessStart()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char buffer[2048] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[n] = 0;
    // Field 22 (starttime, in clock ticks) comes after the ")" that ends field 2.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    int field = 2;
    unsigned long long start = 0;
    for (const char* c = p + 1; *c; ++c) {
        if (*c == ' ') {
            ++field;
            if (field == 22) {
                start = std::strtoull(c + 1, nullptr, 10);
                break;
            }
        }
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - qint64(start * 1000 / ticks);
}
} // namespace

void watchFirstFrame(QQmlApplicationEngine& engine)
{
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window)
        return;
    // frameSwapped comes from the render thread: several swaps can be queued
    // before the first call disconnects, so the flag keeps the report single.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto reported = std::make_shared<bool>(false);
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, connection, reported] {
        QObject::disconnect(*connection);
        if (std::exchange(*reported, true))
            return;
        std::printf("Lirenza: prima schermata pronta (%lld ms)\n", msSinceProcessStart());
        std::fflush(stdout);
        const QString shot = qEnvironmentVariable("LIRENZA_SCREENSHOT");
        if (!shot.isEmpty()) {
            // Let the first frame settle before taking the picture.
            QTimer::singleShot(300, window, [window, shot] {
                window->grabWindow().save(shot);
                std::printf("Lirenza: screenshot %s\n", qPrintable(shot));
                std::fflush(stdout);
            });
        }
    });
}
