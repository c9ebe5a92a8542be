#pragma once

#include "app_context.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

// A QML engine that shows an app context, and view models made by it as the
// application's screens make them (for tests of the app's view models; they
// link the QML module).
class ContextEngine
{
public:
    explicit ContextEngine(AppContext& app)
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        app.attachTo(m_engine.get());
    }

    QQmlEngine& engine() { return *m_engine; }

    // "import Lirenza\n<type> {}", created and completed by the engine.
    template <typename T> std::unique_ptr<T> create(const char* type, const QByteArray& body = {})
    {
        QQmlComponent component(m_engine.get());
        component.setData("import Lirenza\n" + QByteArray(type) + " {" + body + "}", QUrl());
        std::unique_ptr<T> object(qobject_cast<T*>(component.create()));
        if (!object)
            qFatal("no %s: %s", type, qPrintable(component.errorString()));
        return object;
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
};
