#include "scan_burst.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickWindow>

namespace
{
qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool isTextField(const QQuickItem* item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}
} // namespace

void ScanBurst::key(QChar c, qint64 ms)
{
    if (!c.isDigit()) {
        reset();
        return;
    }
    if (!m_digits.isEmpty() && ms - m_last > m_maxGapMs)
        m_digits.clear();
    m_digits.append(c);
    m_last = ms;
}

std::optional<QString> ScanBurst::enter(qint64 ms)
{
    const bool scan = m_digits.size() >= kMinDigits && ms - m_last <= m_maxGapMs;
    const QString digits = m_digits;
    reset();
    return scan ? std::optional<QString>(digits) : std::nullopt;
}

void ScanBurst::reset()
{
    m_digits.clear();
    m_last = 0;
}

WindowFilter::WindowFilter(QObject* filter, std::function<void()> moved)
    : m_filter(filter)
    , m_moved(std::move(moved))
{
}

WindowFilter::~WindowFilter()
{
    QObject::disconnect(m_windowChange);
    if (m_window)
        m_window->removeEventFilter(m_filter);
}

bool WindowFilter::follow(QQuickItem* item)
{
    if (m_item == item)
        return false;
    QObject::disconnect(m_windowChange);
    m_item = item;
    if (item)
        m_windowChange
            = QObject::connect(item, &QQuickItem::windowChanged, m_filter, [this](QQuickWindow* w) { watch(w); });
    watch(item ? item->window() : nullptr);
    return true;
}

void WindowFilter::watch(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(m_filter);
    m_window = window;
    if (window)
        window->installEventFilter(m_filter);
    m_moved();
}

ScanBurstFilter::ScanBurstFilter(QObject* parent)
    : QObject(parent)
    , m_watch(this, [this] { m_burst.reset(); })
{
}

void ScanBurstFilter::setScope(QQuickItem* scope)
{
    if (m_watch.follow(scope))
        emit scopeChanged();
}

QQuickItem* ScanBurstFilter::watchedField() const
{
    // Dialogs live in the window's overlay, outside the scope: a burst typed
    // into a payment field is not a scan.
    QQuickItem* item = m_watch.window() ? m_watch.window()->activeFocusItem() : nullptr;
    if (!isTextField(item) || item == m_ignore || !m_watch.item() || !m_watch.item()->isAncestorOf(item))
        return nullptr;
    return item;
}

bool ScanBurstFilter::unfocusedKeys() const
{
    if (!m_catchUnfocused || !m_watch.window() || !m_watch.item())
        return false;
    // The focus rests on no field: a button just tapped, say. Keys for a
    // dialog (popups live in the window's overlay) are never a scan.
    QQuickItem* item = m_watch.window()->activeFocusItem();
    if (isTextField(item))
        return false;
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickOverlay"))
            return false;
    return true;
}

bool ScanBurstFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watch.window() || event->type() != QEvent::KeyPress)
        return false;
    QQuickItem* field = watchedField();
    if (!field && !unfocusedKeys()) {
        m_burst.reset();
        return false;
    }
    if (field != m_field) {
        m_burst.reset();
        m_field = field;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        const QString text = key->text();
        m_burst.key(text.size() == 1 ? text.at(0) : QChar(), nowMs());
        return false;
    }
    const auto code = m_burst.enter(nowMs());
    if (!code)
        return false;
    // The digits went into the field before the burst could be told from
    // typing: erase them as a person would (the cursor stands right after
    // them), so the field and whatever follows its edits read as before.
    for (qsizetype i = 0; field && i < code->size(); ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &release);
    }
    emit scanned(*code);
    return true;
}
