#include "pin_lockout.h"

#include <algorithm>

PinLockout::PinLockout(Clock clock)
    : m_clock(std::move(clock))
{
}

void PinLockout::restore(int failures, const QDateTime& lastFailure)
{
    m_failures = std::max(0, failures);
    m_lastFailure = lastFailure;
}

void PinLockout::failed()
{
    ++m_failures;
    m_lastFailure = m_clock();
}

void PinLockout::succeeded()
{
    m_failures = 0;
    m_lastFailure = {};
}

qint64 PinLockout::waitAfter(int failures)
{
    if (failures < FreeAttempts)
        return 0;
    qint64 wait = FirstWaitMs;
    for (int extra = failures - FreeAttempts; extra > 0 && wait < LongestWaitMs; --extra)
        wait *= 2;
    return std::min(wait, LongestWaitMs);
}

qint64 PinLockout::remainingMs() const
{
    const qint64 wait = waitAfter(m_failures);
    if (wait == 0 || !m_lastFailure.isValid())
        return 0;
    const qint64 passed = m_lastFailure.msecsTo(m_clock());
    // A clock set back must not stretch the wait beyond its length.
    return std::clamp(wait - passed, qint64(0), wait);
}
