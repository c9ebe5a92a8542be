#include "first_frame.h"

#include "platform/diagnostics.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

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
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        std::printf("Lirenza: prima schermata pronta (%lld ms)\n", msSinceProcessStart());
        std::fflush(stdout);
    });
}
