// An answer text of the portal, given to every reader of portal answers: the
// fiscal data (seller), the receipt searches, a fetched document as checkout
// and the void builder read it, the invoice monitoring and the issued-invoice
// list, and the login page's p_auth token.
#include "archive/receipt_archive.h"
#include "fuzz_check.h"
#include "invoices/fattura.h"
#include "invoices/fatture_sync.h"
#include "portal/auth_service.h"
#include "portal/login_steps.h"
#include "portal/void_builder.h"
#include "sales/payment_reading.h"
#include "takings/transaction_service.h"

namespace
{
using Json = nlohmann::ordered_json;

// Every reader refuses with an exception: AppError, std::invalid_argument or
// the JSON reader's own errors. Anything else (a crash, a sanitizer report)
// is a fault.
template <typename F> void refusing(F read)
{
    try {
        read();
    } catch (const std::exception&) {
    }
}

void readDocument(const Json& document)
{
    // As checkout reads a fetched document.
    refusing([&] {
        const Json dc = document.value("documentoCommerciale", Json::object());
        const Json vendita = dc.value("vendita", Json::array());
        (void)readPayment(vendita, dc.contains("ammontareComplessivo") ? dc.at("ammontareComplessivo") : Json());
        (void)determinaDescrizionePagamento(vendita);
    });
    refusing([&] {
        CedentePrestatore seller;
        seller.identificativiFiscali.partitaIva = QStringLiteral("01234567890");
        (void)buildJsonPayloadAnnullo(seller, document, QDate(2025, 3, 5)).toJson();
    });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    Json answer;
    try {
        answer = decodeAnswer(text);
    } catch (const std::exception&) {
    }
    if (!answer.is_null()) {
        refusing([&] { (void)ReceiptArchive::readResults(answer); });
        readDocument(answer);
        refusing([&] {
            for (const auto& element : answer.at("elencoRisultati"))
                (void)FatturaInviata::fromJson(element);
        });
    }

    refusing([&] {
        const CedentePrestatore seller = readSeller(text);
        // The seller as the document carries it reads back to itself.
        const Json written = seller.toJson();
        FUZZ_EQUAL(CedentePrestatore::fromJson(Json::parse(written.dump())).toJson(), written);
    });
    refusing([&] { (void)indexMonitoraggio(text); });

    PortalTokens tokens;
    if (extractpAuth(text, tokens)) {
        // The token is the shortest text up to "';" on its line.
        FUZZ_CHECK(text.contains(QStringLiteral("authToken = '") + tokens.pAuth + QStringLiteral("';")));
        FUZZ_CHECK(!tokens.pAuth.contains(QStringLiteral("';")) && !tokens.pAuth.contains(QLatin1Char('\n')));
    } else
        FUZZ_CHECK(tokens.pAuth.isEmpty());
    return 0;
}
