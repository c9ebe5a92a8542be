#include "portal_queue.h"

#include <QCoroSignal>
#include <QTimer>

PortalQueue::Ticket& PortalQueue::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        if (m_queue)
            m_queue->release();
        m_queue = std::exchange(other.m_queue, nullptr);
    }
    return *this;
}

PortalQueue::Ticket::~Ticket()
{
    if (m_queue)
        m_queue->release();
}

QCoro::Task<PortalQueue::Ticket> PortalQueue::acquire()
{
    if (!m_busy) {
        m_busy = true;
        co_return Ticket(this);
    }
    auto waiter = std::make_shared<PortalQueueDetail::Waiter>();
    m_waiters.push_back(waiter);
    // The turn is handed over without clearing "busy", so nobody overtakes.
    co_await qCoro(waiter.get(), &PortalQueueDetail::Waiter::turn);
    co_return Ticket(this);
}

void PortalQueue::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    auto next = m_waiters.front();
    m_waiters.pop_front();
    // Resume the next operation from the event loop, not from inside the
    // finishing one.
    QTimer::singleShot(0, next.get(), [next] { emit next->turn(); });
}
