#include "app_error.h"

#include <nlohmann/json.hpp>

AppError::AppError(QString message, const std::exception& cause)
    : AppError(std::move(message), wasNeverSent(cause))
{
    m_origin = failureOrigin(cause);
}

FailureOrigin failureOrigin(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->origin();
    if (auto foreign = dynamic_cast<const ForeignFailure*>(&e))
        return foreign->origin();
    // The JSON reader fails on whatever does not read as the document it
    // was asked for: a body cut short, a missing key, a wrong type.
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return FailureOrigin::UnreadableAnswer;
    return FailureOrigin::Application;
}
