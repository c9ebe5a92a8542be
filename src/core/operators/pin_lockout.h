#pragma once

#include <QDateTime>
#include <functional>

// How long the PIN pad waits after wrong PINs: after five in a row, 30 s;
// each further wrong PIN doubles the wait, up to 15 minutes. A right PIN
// starts again from nothing. The clock is given, so that the waits are
// checked without waiting.
class PinLockout
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int FreeAttempts = 5;
    static constexpr qint64 FirstWaitMs = 30 * 1000;
    static constexpr qint64 LongestWaitMs = 15 * 60 * 1000;

    explicit PinLockout(Clock clock);

    // Picks up where the last run ended (read back from the log).
    void restore(int failures, const QDateTime& lastFailure);
    void failed();
    void succeeded();

    int failures() const { return m_failures; }
    // What is left of the wait now; 0 when a PIN may be typed.
    qint64 remainingMs() const;
    bool locked() const { return remainingMs() > 0; }
    // The wait that the failures so far impose, from the last of them.
    static qint64 waitAfter(int failures);

private:
    Clock m_clock;
    int m_failures = 0;
    QDateTime m_lastFailure;
};
