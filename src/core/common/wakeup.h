#pragma once

#include <QObject>

// A signal to await: wakes a waiting coroutine when something it watches has
// changed (co_await qCoro(&wake, &Wakeup::fired, timeout)).
class Wakeup : public QObject
{
    Q_OBJECT
public:
    void fire() { emit fired(); }
signals:
    void fired();
};
