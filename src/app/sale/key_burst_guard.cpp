#include "key_burst_guard.h"

#include <QKeyEvent>
#include <QQuickWindow>

KeyBurstGuard::KeyBurstGuard(QObject* parent)
    : QObject(parent)
    , m_watch(this, [this] {
        m_burst.reset();
        m_lastDigit = -1;
        drop();
    })
{
    m_clock.start();
    m_hold.setSingleShot(true);
    m_hold.setInterval(m_gapMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        const QString key = std::exchange(m_held, QString());
        emit holdingChanged();
        emit released(key);
    });
}

void KeyBurstGuard::setItem(QQuickItem* item)
{
    if (m_watch.follow(item))
        emit itemChanged();
}

void KeyBurstGuard::setGapMs(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_gapMs)
        return;
    m_gapMs = ms;
    m_hold.setInterval(ms);
    m_burst.reset();
    emit gapMsChanged();
}

void KeyBurstGuard::drop()
{
    if (!m_hold.isActive())
        return;
    m_hold.stop();
    m_held.clear();
    emit holdingChanged();
}

void KeyBurstGuard::hold(const QString& key)
{
    drop();
    m_held = key;
    m_hold.start();
    emit holdingChanged();
}

bool KeyBurstGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watch.window() || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat())
        return false;
    // Any key ends the wait of a held digit: it was a code's first digit.
    drop();
    const qint64 now = m_clock.elapsed();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A gap of 0 takes every key as a person's.
    m_inBurst = m_gapMs > 0 && m_lastDigit >= 0 && now - m_lastDigit <= m_gapMs;
    m_endsScan = false;
    m_burst.setMaxGap(m_gapMs);
    if (enter) {
        m_endsScan = m_gapMs > 0 && m_burst.enter(now).has_value();
        m_lastDigit = -1;
        return false;
    }
    const QString text = key->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    m_burst.key(c, now);
    m_lastDigit = c.isDigit() ? now : -1;
    return false;
}
