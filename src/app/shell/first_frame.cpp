#include "first_frame.h"

#include "platform/diagnostics.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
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
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, connection] {
        QObject::disconnect(*connection);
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
