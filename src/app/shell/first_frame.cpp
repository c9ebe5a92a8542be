#include "first_frame.h"

#include "platform/diagnostics.h"

#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

namespace
{
qint64 msSinceProcessStart()
{
    const auto times = Diagnostics::processTimes();
    return times ? times->sinceStartMs : -1;
}

bool tracing()
{
    static const bool enabled = qEnvironmentVariableIntValue("LIRENZA_STARTUP_TRACE") == 1;
    return enabled;
}

// Traced only: the parts of the screen built in idle time after the first
// frame (asynchronous loaders) are done once nothing is being incubated.
void traceWhenIncubated(QQmlApplicationEngine& engine, QObject* context)
{
    auto* poll = new QTimer(context);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&engine, poll] {
        const auto* controller = engine.incubationController();
        if (controller && controller->incubatingObjectCount() > 0)
            return;
        traceStartupStep("parti differite pronte");
        poll->deleteLater();
    });
    poll->start();
}
} // namespace

void traceStartupStep(const char* step)
{
    if (!tracing())
        return;
    // The CPU time beside the wall time: on a busy machine most of the wall
    // time is spent waiting for a core.
    const auto times = Diagnostics::processTimes();
    std::fprintf(stderr, "Lirenza avvio: %s: %lld ms (CPU %lld ms)\n", step, times ? times->sinceStartMs : -1LL,
        times ? times->userCpuMs + times->systemCpuMs : -1LL);
    std::fflush(stderr);
}

void watchFirstFrame(QQmlApplicationEngine& engine, std::function<void()> afterFirstFrame)
{
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window)
        return;
    // frameSwapped comes from the render thread: several swaps can be queued
    // before the first call disconnects, so the flag keeps the report single.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto reported = std::make_shared<bool>(false);
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window,
        [connection, reported, after = std::move(afterFirstFrame), &engine, window] {
            QObject::disconnect(*connection);
            if (std::exchange(*reported, true))
                return;
            traceStartupStep("prima schermata");
            if (tracing())
                traceWhenIncubated(engine, window);
            std::printf("Lirenza: prima schermata pronta (%lld ms)\n", msSinceProcessStart());
            std::fflush(stdout);
            if (after)
                QTimer::singleShot(0, after);
        });
}
