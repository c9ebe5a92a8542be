#pragma once

#include <QCoroTask>
#include <QObject>
#include <deque>
#include <memory>

namespace PortalQueueDetail
{
// Wakes one waiting operation from the event loop.
class Waiter : public QObject
{
    Q_OBJECT
signals:
    void turn();
};
} // namespace PortalQueueDetail

// Portal operations share one session slot and the tokens of their
// PortalClient, so they run one at a time: a later operation waits here for
// its turn (it is not refused). Hold the Ticket for the whole operation; the
// queue must outlive its tickets.
class PortalQueue
{
public:
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr))
        {
        }
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

    private:
        friend class PortalQueue;
        explicit Ticket(PortalQueue* queue)
            : m_queue(queue)
        {
        }
        // The queue whose turn this ticket holds; null once handed on.
        PortalQueue* m_queue = nullptr;
    };

    PortalQueue() = default;
    PortalQueue(const PortalQueue&) = delete;
    PortalQueue& operator=(const PortalQueue&) = delete;

    QCoro::Task<Ticket> acquire();
    // Whether an operation runs, and how many wait behind it.
    bool isBusy() const { return m_busy; }
    int waiting() const { return int(m_waiters.size()); }

private:
    void release();

    bool m_busy = false;
    std::deque<std::shared_ptr<PortalQueueDetail::Waiter>> m_waiters;
};
