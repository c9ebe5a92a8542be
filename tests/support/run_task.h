#pragma once

#include "common/app_error.h"

#include <QCoroTask>
#include <QString>
#include <QTest>
#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to its end from a test, processing events meanwhile, and
// hands back its result or rethrows its failure. A task still running after
// timeoutMs fails the call.
namespace testsupport
{

template <typename T>
QCoro::Task<> captureTask(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = captureVoid(std::move(task), &error, &done);
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish in time");
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = captureTask(std::move(task), &result, &error, &done);
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish in time");
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Runs a task that must fail and returns the failure's text as the screens
// show it; empty when it did not fail.
template <typename T> QString failureOf(QCoro::Task<T> task, int timeoutMs = 30000)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

} // namespace testsupport
