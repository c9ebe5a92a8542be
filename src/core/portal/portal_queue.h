#pragma once

#include <QCoroTask>
#include <QObject>
#include <deque>
#include <memory>

// Portal operations share one session slot and the process-wide tokens, so
// they run one at a time: a later operation waits here for its turn (it is
// not refused). Hold the Ticket for the whole operation.
class PortalQueue
{
public:
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept
            : m_held(std::exchange(other.m_held, false))
        {
        }
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

    private:
        friend class PortalQueue;
        explicit Ticket(bool held)
            : m_held(held)
        {
        }
        bool m_held = false;
    };

    static QCoro::Task<Ticket> acquire();
    // Whether an operation runs, and how many wait behind it.
    static bool isBusy();
    static int waiting();

private:
    static void release();
};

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
