#include "portal_queue.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

namespace
{
struct QueueState {
    bool busy = false;
    std::deque<std::shared_ptr<PortalQueueDetail::Waiter>> waiters;
};

QueueState& state()
{
    static QueueState s;
    return s;
}
} // namespace

PortalQueue::Ticket& PortalQueue::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        if (m_held)
            PortalQueue::release();
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

PortalQueue::Ticket::~Ticket()
{
    if (m_held)
        PortalQueue::release();
}

QCoro::Task<PortalQueue::Ticket> PortalQueue::acquire()
{
    auto& s = state();
    if (!s.busy) {
        s.busy = true;
        co_return Ticket(true);
    }
    auto waiter = std::make_shared<PortalQueueDetail::Waiter>();
    s.waiters.push_back(waiter);
    // The turn is handed over without clearing "busy", so nobody overtakes.
    co_await qCoro(waiter.get(), &PortalQueueDetail::Waiter::turn);
    co_return Ticket(true);
}

bool PortalQueue::isBusy()
{
    return state().busy;
}

int PortalQueue::waiting()
{
    return int(state().waiters.size());
}

void PortalQueue::release()
{
    auto& s = state();
    if (s.waiters.empty()) {
        s.busy = false;
        return;
    }
    auto next = s.waiters.front();
    s.waiters.pop_front();
    // Resume the next operation from the event loop, not from inside the
    // finishing one.
    QTimer::singleShot(0, next.get(), [next] { emit next->turn(); });
}
