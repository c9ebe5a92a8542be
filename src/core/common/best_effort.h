#pragma once

#include <exception>
#include <utility>

// A failure that must not stop what follows (a start-up step, a refresh of
// what a screen shows, a clean-up) still reaches the error log.
void logStepFailure(const std::exception& e);

// Runs step; an exception it throws is logged and swallowed. Returns whether
// the step ran to its end.
template <typename Step> bool bestEffort(Step&& step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception& e) {
        logStepFailure(e);
        return false;
    }
}
