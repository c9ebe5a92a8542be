#pragma once

#include "scan_burst.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The till's keyboard shortcuts share the keyboard with a wedge scanner,
// which types its code a few milliseconds per digit and ends it with Enter.
// A shortcut handler asks this guard whether the key it is handling came
// from a person: it watches every key press of the item's window before any
// item sees it, and never takes one.
//
// - inBurst(): the key came within the gap after a digit, as a scanner
//   types ("12-34" scanned must not take a unit off the cart).
// - endsScan(): the Enter being handled ends a scanner's code (see ScanBurst).
// - hold(key): a digit can only be told from the start of a code once the
//   gap has passed without another key: released(key) then, nothing if any
//   key came first.
class KeyBurstGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    // The longest pause between two keys of a scanner's code. Tests set 0
    // (every key is a person's) or a generous bound (every key they send
    // at once is a burst).
    Q_PROPERTY(int gapMs READ gapMs WRITE setGapMs NOTIFY gapMsChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)
public:
    explicit KeyBurstGuard(QObject* parent = nullptr);

    QQuickItem* item() const { return m_watch.item(); }
    void setItem(QQuickItem* item);
    int gapMs() const { return m_gapMs; }
    void setGapMs(int ms);
    bool holding() const { return m_hold.isActive(); }

    Q_INVOKABLE bool inBurst() const { return m_inBurst; }
    Q_INVOKABLE bool endsScan() const { return m_endsScan; }
    Q_INVOKABLE void hold(const QString& key);

signals:
    void itemChanged();
    void gapMsChanged();
    void holdingChanged();
    void released(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drop();

    QElapsedTimer m_clock;
    ScanBurst m_burst;
    QTimer m_hold;
    QString m_held;
    int m_gapMs = int(ScanBurst::kMaxGapMs);
    qint64 m_lastDigit = -1;
    bool m_inBurst = false;
    bool m_endsScan = false;
    WindowFilter m_watch; // last: its moves reset what is above
};
