// The start-up floors, in a program of their own that links only Qt Quick
// and Qt Quick Controls (what any Material application loads): with
// --material-window a bare Material ApplicationWindow (tool bar, tab bar, one
// button), with --bare-window an empty Qt Quick window. Each prints a line
// once its first frame has been swapped; bench_startup times them.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>

namespace
{
// The floor: what any Material application shows at its first frame.
const char kMaterialWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    Material.theme: Material.Light
    header: ToolBar { Label { text: "Bare"; anchors.centerIn: parent } }
    footer: TabBar {
        TabButton { text: "Uno" }
        TabButton { text: "Due" }
        TabButton { text: "Tre" }
    }
    Button { anchors.centerIn: parent; text: "Premi" }
}
)";

int runMaterialWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(kMaterialWindow));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("material: first frame\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// The reference: an empty Qt Quick window that reports its first frame.
int runBareWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1280, 800);
    window.setColor(Qt::white);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("bare: first frame\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--bare-window") == 0)
            return runBareWindow(argc, argv);
    return runMaterialWindow(argc, argv);
}
