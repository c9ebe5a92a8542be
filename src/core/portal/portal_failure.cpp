/*
 * Sorts a portal failure by the origin that failureOrigin reports: application failures keep their
 * own text, the others are rebuilt as what failed, the consequence and what to do. counterText
 * builds on shownText and logs the original text when the two differ.
 */
#include "portal_failure.h"

#include "common/app_error.h"
#include "storage/error_log.h"

namespace
{
struct Explanation {
    QString whatFailed;
    QString whatToDo;
};

Explanation explain(FailureOrigin origin)
{
    if (origin == FailureOrigin::Network)
        return {QStringLiteral("Il collegamento con il portale si è interrotto"),
            QStringLiteral("Controllare la connessione a internet e riprovare.")};
    // Every origin except Network ends here; shownText has already returned for Application.
    return {QStringLiteral("Il portale ha risposto in modo inatteso"), QStringLiteral("Riprovare tra qualche minuto.")};
}
} // namespace

QString PortalFailure::shownText(const std::exception& e, const QString& consequence)
{
    const FailureOrigin origin = failureOrigin(e);
    if (origin == FailureOrigin::Application)
        return errorText(e);
    const Explanation explanation = explain(origin);
    QString text = explanation.whatFailed;
    // Without a consequence the colon is left out too, so the sentence goes straight to its full
    // stop.
    if (!consequence.isEmpty())
        text += QStringLiteral(": ") + consequence;
    return text + QStringLiteral(". ") + explanation.whatToDo;
}

QString PortalFailure::counterText(const std::exception& e, const QString& consequence)
{
    const QString shown = shownText(e, consequence);
    const QString own = errorText(e);
    if (shown != own)
        logErrorToFile(shown + QStringLiteral(" Errore del portale: ") + own, std::nullopt);
    return shown;
}
