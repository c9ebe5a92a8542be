#include "test_hooks.h"

#include "app_log.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <cstdio>

// Exported by Qt GUI for its test library: delivers a mouse event as if it
// came from the window system.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
    Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace
{

QQuickWindow* mainWindow()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* q = qobject_cast<QQuickWindow*>(w); q && q->isVisible())
            return q;
    return nullptr;
}

// Walks both the object tree and the visual tree: delegates and popup
// contents are often reachable through only one of them.
void collect(QObject* o, const QString& name, QList<QObject*>& out, QSet<QObject*>& seen)
{
    if (!o || seen.contains(o))
        return;
    seen.insert(o);
    if (o->objectName() == name)
        out.append(o);
    for (QObject* c : o->children())
        collect(c, name, out, seen);
    if (auto* item = qobject_cast<QQuickItem*>(o))
        for (QQuickItem* c : item->childItems())
            collect(c, name, out, seen);
}

QList<QObject*> findAll(const QString& name)
{
    QList<QObject*> out;
    QSet<QObject*> seen;
    if (QQuickWindow* w = mainWindow()) {
        collect(w, name, out, seen);
        collect(w->contentItem(), name, out, seen);
    }
    return out;
}

bool isShown(QObject* o)
{
    auto* item = qobject_cast<QQuickItem*>(o);
    return item && item->isVisible() && item->window();
}

// The first match that is on screen, else the first match.
QObject* findOne(const QString& name)
{
    const auto all = findAll(name);
    for (QObject* o : all)
        if (isShown(o))
            return o;
    return all.isEmpty() ? nullptr : all.first();
}

QJsonValue toJson(const QVariant& v)
{
    return QJsonValue::fromVariant(v);
}

bool click(QObject* o)
{
    auto* item = qobject_cast<QQuickItem*>(o);
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled())
        return false;
    // Through the window-system entry point that Qt's own test library uses,
    // so the click is delivered exactly like a real one.
    QWindow* window = item->window();
    const QPointF scene = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(scene);
    static int clock = 1000;
    qt_handleMouseEvent(
        window, scene, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier, clock += 100);
    qt_handleMouseEvent(
        window, scene, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier, clock += 100);
    return true;
}

QJsonObject run(const QJsonObject& cmd)
{
    const QString op = cmd.value(QLatin1String("cmd")).toString();
    const QString name = cmd.value(QLatin1String("name")).toString();
    QJsonObject reply{{QStringLiteral("ok"), true}};
    auto fail = [](const QString& why) {
        return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
    };

    if (op == QLatin1String("ping"))
        return reply;
    if (op == QLatin1String("quit")) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return reply;
    }
    if (op == QLatin1String("grab")) {
        QQuickWindow* w = mainWindow();
        if (!w || !w->grabWindow().save(cmd.value(QLatin1String("path")).toString()))
            return fail(QStringLiteral("grab failed"));
        return reply;
    }
    if (op == QLatin1String("resize")) {
        QQuickWindow* w = mainWindow();
        if (!w)
            return fail(QStringLiteral("no window"));
        w->resize(cmd.value(QLatin1String("width")).toInt(), cmd.value(QLatin1String("height")).toInt());
        return reply;
    }
    if (op == QLatin1String("texts")) {
        // The "text" of every shown object with that name, in tree order.
        QJsonArray texts;
        for (QObject* o : findAll(name))
            if (isShown(o))
                texts.append(o->property("text").toString());
        reply.insert(QStringLiteral("texts"), texts);
        return reply;
    }

    QObject* target = findOne(name);
    if (op == QLatin1String("exists")) {
        reply.insert(QStringLiteral("exists"), target != nullptr);
        reply.insert(QStringLiteral("visible"), target && isShown(target));
        return reply;
    }
    if (!target)
        return fail(QStringLiteral("no object named ") + name);
    const QString prop = cmd.value(QLatin1String("prop")).toString();
    if (op == QLatin1String("get")) {
        reply.insert(QStringLiteral("value"), toJson(target->property(prop.toUtf8().constData())));
        return reply;
    }
    if (op == QLatin1String("set")) {
        if (!target->setProperty(prop.toUtf8().constData(), cmd.value(QLatin1String("value")).toVariant()))
            return fail(QStringLiteral("cannot set ") + prop);
        return reply;
    }
    if (op == QLatin1String("click")) {
        if (!click(target))
            return fail(QStringLiteral("not clickable: ") + name);
        return reply;
    }
    if (op == QLatin1String("invoke")) {
        // A QML function (or signal) of the object, with up to three arguments.
        const QJsonArray args = cmd.value(QLatin1String("args")).toArray();
        QVariant a[3];
        for (int i = 0; i < 3 && i < args.size(); ++i)
            a[i] = args.at(i).toVariant();
        QVariant result;
        const QByteArray method = cmd.value(QLatin1String("method")).toString().toUtf8();
        bool ok = false;
        switch (args.size()) {
        case 0:
            ok = QMetaObject::invokeMethod(target, method.constData(), Q_RETURN_ARG(QVariant, result))
                || QMetaObject::invokeMethod(target, method.constData());
            break;
        case 1:
            ok = QMetaObject::invokeMethod(
                target, method.constData(), Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a[0]));
            break;
        case 2:
            ok = QMetaObject::invokeMethod(target, method.constData(), Q_RETURN_ARG(QVariant, result),
                Q_ARG(QVariant, a[0]), Q_ARG(QVariant, a[1]));
            break;
        default:
            ok = QMetaObject::invokeMethod(target, method.constData(), Q_RETURN_ARG(QVariant, result),
                Q_ARG(QVariant, a[0]), Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]));
        }
        if (!ok)
            return fail(QStringLiteral("cannot invoke ") + QString::fromUtf8(method));
        reply.insert(QStringLiteral("value"), toJson(result));
        return reply;
    }
    return fail(QStringLiteral("unknown command ") + op);
}

void serve(QLocalSocket* socket)
{
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            const auto doc = QJsonDocument::fromJson(line);
            const QJsonObject reply = doc.isObject()
                ? run(doc.object())
                : QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("bad JSON")}};
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

void startControlSocket()
{
    static QPointer<QLocalServer> server;
    const QString name = qEnvironmentVariable("LIRENZA_TEST_CONTROL");
    if (name.isEmpty() || server)
        return;
    server = new QLocalServer(qApp);
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qCWarning(lcApp, "Controllo di test: impossibile ascoltare su %s", qPrintable(name));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [] {
        while (QLocalSocket* s = server->nextPendingConnection())
            serve(s);
    });
}

void screenshotFirstFrame(QQuickWindow* window)
{
    const QString shot = qEnvironmentVariable("LIRENZA_SCREENSHOT");
    if (shot.isEmpty())
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Frames already queued when the connection goes may still arrive: one
    // picture only.
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, connection, shot] {
        if (!*connection)
            return;
        QObject::disconnect(*connection);
        *connection = {};
        // Let the first frame settle before taking the picture.
        QTimer::singleShot(300, window, [window, shot] {
            window->grabWindow().save(shot);
            std::printf("Lirenza: screenshot %s\n", qPrintable(shot));
            std::fflush(stdout);
        });
    });
}

} // namespace

void TestHooks::start(QQuickWindow* window)
{
    startControlSocket();
    if (window)
        screenshotFirstFrame(window);
}
