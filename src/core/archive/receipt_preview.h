#pragma once

#include "archive/receipt.h"
#include "printing/printable_documents.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// The values the preview of an archived document shows, and that its
// reprint and PDF take: derived once from the search result and the
// document fetched from the portal.
struct ReceiptPreview {
    struct LineRow {
        QString description;
        double total = 0.0; // 0 when "totale" is absent or not a number
    };

    nlohmann::ordered_json lines = nlohmann::ordered_json::array(); // "elementiContabili" as sent
    nlohmann::ordered_json payments = nlohmann::ordered_json::array(); // "vendita" as sent
    QString paymentDescription;
    double amountPaid = 0.0;
    double rounding = 0.0; // cash only: paid minus the document's total, in cents
    std::optional<QString> lotteryCode;
    double vatTotal = 0.0; // each line's VAT rounded to cents, then added

    // document is the portal's answer ({"datiTrasmissione", "documentoCommerciale", ...}).
    static ReceiptPreview derive(const Receipt& receipt, const nlohmann::ordered_json& document);

    bool hasLines() const { return !lines.empty(); }
    bool hasRounding() const { return rounding != 0.0; }
    bool hasLotteryCode() const { return lotteryCode && !lotteryCode->isEmpty(); }
    QList<LineRow> lineRows() const;
    // Each line's "importoIVA" rounded to cents, then added.
    static double vatTotalOf(const nlohmann::ordered_json& lines);
    // "+0.01 EUR", "-0.02 EUR".
    QString roundingText() const;

    // "9.40 EUR".
    static QString amountText(double value);
    // "di annullamento" for a void, "di vendita o prestazione" otherwise.
    static QString kindText(const Receipt& receipt);
    // The receipt's date up to its first blank.
    static QString screenDate(const QString& data);
    // An ISO 8601 date or date-time as dd/MM/yyyy; any other text unchanged.
    static QString pdfDate(const QString& data);
    // The voided document's number, when this receipt is a void of one.
    static std::optional<QString> reference(const Receipt& receipt);
    // The closing legal note; the screen writes the typographic apostrophe,
    // the PDF's default font the plain one.
    static QStringList footer(bool typographicApostrophe);
    static PrintableReceipt printable(const Receipt& receipt);
};
