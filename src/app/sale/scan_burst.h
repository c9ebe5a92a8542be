#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// Tells a keyboard-wedge scanner from a person: a scanner sends its digits a
// few milliseconds apart and ends them with Enter; nobody types four digits
// that fast. Times are in milliseconds of any monotonic clock.
class ScanBurst
{
public:
    static constexpr qint64 kMaxGapMs = 50;
    static constexpr int kMinDigits = 4;

    // maxGapMs: the longest pause between two keys of one burst.
    explicit ScanBurst(qint64 maxGapMs = kMaxGapMs)
        : m_maxGapMs(maxGapMs)
    {
    }
    void setMaxGap(qint64 ms) { m_maxGapMs = ms; }

    // A key that typed a character (digits build the burst, anything else ends it).
    void key(QChar c, qint64 ms);
    // Enter: the burst's digits when it was a scan (the burst is consumed).
    std::optional<QString> enter(qint64 ms);
    void reset();

private:
    QString m_digits;
    qint64 m_last = 0;
    qint64 m_maxGapMs;
};

// Keeps an event filter on the window of an item, from window to window as
// the item moves; moved() runs after each change of window.
class WindowFilter
{
public:
    WindowFilter(QObject* filter, std::function<void()> moved);
    ~WindowFilter();
    // False when the item is the one followed already.
    bool follow(QQuickItem* item);
    QQuickItem* item() const { return m_item; }
    QQuickWindow* window() const { return m_window; }

private:
    void watch(QQuickWindow* window);

    QObject* m_filter;
    std::function<void()> m_moved;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
};

// On the sale screen a scan must add its item whatever field has the focus.
// Watches the keys of the scope's window; a burst typed into a text field
// inside the scope (other than `ignore`, the scanner's own field) is taken
// out of that field again and reported as scanned(). With catchUnfocused, a
// burst that reaches no text field and no popup is reported too.
class ScanBurstFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QQuickItem* ignore MEMBER m_ignore NOTIFY ignoreChanged)
    Q_PROPERTY(bool catchUnfocused MEMBER m_catchUnfocused NOTIFY catchUnfocusedChanged)
public:
    explicit ScanBurstFilter(QObject* parent = nullptr);

    QQuickItem* scope() const { return m_watch.item(); }
    void setScope(QQuickItem* scope);

signals:
    void scanned(const QString& code);
    void scopeChanged();
    void ignoreChanged();
    void catchUnfocusedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickItem* watchedField() const;
    // Keys that reach neither a text field nor a popup.
    bool unfocusedKeys() const;

    WindowFilter m_watch;
    QPointer<QQuickItem> m_ignore;
    QPointer<QQuickItem> m_field; // the field the burst is typed into
    ScanBurst m_burst;
    bool m_catchUnfocused = false;
};
