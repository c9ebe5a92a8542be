#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace bench
{
// A 1280×800 window of the app's QML module holding one item of QML type
// `type` with the given property lines, reachable as the window's property
// `name`; shown and exposed. Ends the benchmark when it can't be built.
inline std::unique_ptr<QQuickWindow> showWindowWith(
    QQmlEngine& engine, const QByteArray& name, const QByteArray& type, const QByteArray& properties = {})
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Lirenza\n"
                      "ApplicationWindow {\n  width: 1280; height: 800\n"
                      "  property alias "
            + name + ": " + name + "\n  " + type + " { id: " + name + (properties.isEmpty() ? "" : "; ") + properties
            + " }\n}\n",
        QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        qFatal("no window: %s", qPrintable(component.errorString()));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("window not exposed");
    return window;
}
} // namespace bench
