#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Ties the life of an object made by QML to another object's: it is deleted
// with its owner. For items that a control makes from a component and only
// places in its visual tree, such as a SwipeDelegate's swipe.left and
// swipe.right: the control does not delete them when it goes, so every card
// that was ever swiped would otherwise leave its background behind, with
// the bindings and context it holds.
class Lifetime : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // object is deleted when owner is; nothing happens if either is null or
    // they live in different threads.
    Q_INVOKABLE void keepWith(QObject* object, QObject* owner) const;
};
