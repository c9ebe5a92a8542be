#pragma once

#include "common/app_error.h"
#include "portal_client.h"

#include <QCoroTask>
#include <functional>

// One portal operation as the services run it: its turn in the client's
// queue, a fresh login (receipts or invoices), the operation; any failure
// rewrapped once more.
template <typename T>
QCoro::Task<T> portalOperation(
    PortalClient& portal, std::function<QCoro::Task<>(PortalClient&)> login, std::function<QCoro::Task<T>()> operation)
{
    auto turn = co_await portal.queue().acquire();
    try {
        co_await login(portal);
        co_return co_await operation();
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}

// The request's result, then the session is closed. A failure leaves the
// session open for the next login to drop.
template <typename T> QCoro::Task<T> thenClose(SessionManager& session, QCoro::Task<T> request)
{
    T result = co_await std::move(request);
    session.close();
    co_return result;
}
