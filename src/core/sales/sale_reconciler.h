#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

class PortalClient;

// Whether the portal holds a sale whose post ended without an answer. The
// documents of the days around the send are searched for one with the same
// total, a time close to the send and (fetched by idtrx) the same accounting
// lines. Nothing is ever decided from silence: a search or fetch that fails
// gives Unknown, never NotFound.
class SaleReconciler
{
public:
    enum class Outcome { Found, NotFound, Unknown };
    struct Result {
        Outcome outcome = Outcome::Unknown;
        QString idtrx; // Found: the portal's document
        QString failure; // Unknown: why the portal could not be asked
        QString shownFailure; // the same as the counter shows it
    };

    // The portal's clock and ours may differ a little; the document is
    // stamped once the portal has it, so most of the window follows the send.
    static constexpr int secondsBefore = 120;
    static constexpr int secondsAfter = 900;

    static QCoro::Task<Result> find(
        PortalClient& portal, double total, nlohmann::ordered_json elementiContabili, QDateTime sentAt);

    // Same descriptions, quantities, unit prices and VAT rates, in order.
    static bool sameLines(const nlohmann::ordered_json& ours, const nlohmann::ordered_json& theirs);
};
