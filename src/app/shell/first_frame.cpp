#include "first_frame.h"

#include "platform/diagnostics.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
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
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, reported] {
        QObject::disconnect(*connection);
        if (std::exchange(*reported, true))
            return;
        std::printf("Lirenza: prima schermata pronta (%lld ms)\n", msSinceProcessStart());
        std::fflush(stdout);
    });
}
