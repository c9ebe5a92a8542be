#include "sale_reconciler.h"

#include "common/app_error.h"
#include "common/json_text.h"
#include "portal/portal_failure.h"
#include "portal/receipt_service.h"

#include <QtMath>

namespace
{
using Json = nlohmann::ordered_json;

bool sameNumber(const Json& a, const Json& b, const char* key)
{
    return qAbs(JsonText::numberOrZero(JsonText::member(a, key)) - JsonText::numberOrZero(JsonText::member(b, key)))
        < 0.000001;
}

bool sameText(const Json& a, const Json& b, const char* key)
{
    return JsonText::member(a, key).trimmed() == JsonText::member(b, key).trimmed();
}
} // namespace

bool SaleReconciler::sameLines(const Json& ours, const Json& theirs)
{
    if (!ours.is_array() || !theirs.is_array() || ours.size() != theirs.size() || ours.empty())
        return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Json& a = ours[i];
        const Json& b = theirs[i];
        if (!a.is_object() || !b.is_object())
            return false;
        if (!sameText(a, b, "descrizioneProdotto") || !sameNumber(a, b, "quantita")
            || !sameNumber(a, b, "prezzoUnitario") || !sameText(a, b, "aliquotaIVA"))
            return false;
    }
    return true;
}

QCoro::Task<SaleReconciler::Result> SaleReconciler::find(
    PortalClient& portal, double total, Json elementiContabili, QDateTime sentAt)
{
    Result result;
    try {
        if (!sentAt.isValid())
            throw AppError(QStringLiteral("Ora di invio sconosciuta"));
        const QDateTime from = sentAt.addSecs(-secondsBefore);
        const QDateTime to = sentAt.addSecs(secondsAfter);
        auto searching = ReceiptService::searchReceipts(
            portal, from.date().toString(Qt::ISODate), to.date().toString(Qt::ISODate));
        const Json found = co_await std::move(searching);
        const Json list = found.is_object() ? found.value("elencoRisultati", Json()) : Json();
        if (!list.is_array())
            throw AppError(QStringLiteral("Risposta del portale senza elenco dei documenti"));
        for (const Json& doc : list) {
            if (!doc.is_object())
                continue;
            const QString kind = JsonText::member(doc, "tipoOperazione", QStringLiteral("V"));
            if (kind != QLatin1String("V"))
                continue;
            if (qAbs(JsonText::numberOrZero(JsonText::member(doc, "ammontareComplessivo")) - total) > 0.005)
                continue;
            const QDateTime when
                = QDateTime::fromString(JsonText::member(doc, "data"), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            if (!when.isValid() || when < from.addMSecs(-999) || when > to)
                continue;
            const QString idtrx = JsonText::member(doc, "idtrx");
            auto fetching = ReceiptService::getScontrino(portal, idtrx);
            const Json document = co_await std::move(fetching);
            const Json dc = document.is_object() ? document.value("documentoCommerciale", Json()) : Json();
            const Json lines = dc.is_object() ? dc.value("elementiContabili", Json()) : Json();
            // A candidate that cannot be read could be ours: better to wait
            // than to certify the sale a second time.
            if (!lines.is_array())
                throw AppError(QStringLiteral("Documento %1 non leggibile").arg(idtrx));
            if (sameLines(elementiContabili, lines)) {
                result.outcome = Outcome::Found;
                result.idtrx = idtrx;
                co_return result;
            }
        }
        result.outcome = Outcome::NotFound;
    } catch (const std::exception& e) {
        result.outcome = Outcome::Unknown;
        result.failure = errorText(e);
        result.shownFailure = PortalFailure::shownText(e);
    }
    co_return result;
}
