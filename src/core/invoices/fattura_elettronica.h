#pragma once

#include "client.h"
#include "fattura.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

struct CedentePrestatore;

// The electronic invoice (TD01, FPR12) that the portal turns into a
// FatturaPA file, built from its inputs alone so that a cart maps to exactly
// one document. Throws AppError for an item whose VAT code has no valid
// FatturaPA nature ("N6 Altro non IVA").
nlohmann::ordered_json buildFatturaElettronica(const CedentePrestatore& seller, const Client& client,
    const InvoiceCart& cart, const QHash<QString, QString>& vatCodes, const QString& number, const QDate& date);

// The nature written beside a rate of 0: the codes valid since 2021.
// Empty for a code FatturaPA has no nature for outside reverse charge.
QString fatturaPaNature(const QString& natureCode);

// Text as FatturaPA accepts it: Latin-1 only (typographic quotes, dashes,
// the ellipsis and the euro sign mapped to plain equivalents, anything else
// outside Latin-1 to "?"), cut to maxLength characters.
QString latin1Field(const QString& text, int maxLength);

// The next invoice number: one above the highest of this year's "FA"
// numbers in the portal's list of last invoices (JSON array) and this
// year's numbers among the local ones (invoices recorded or awaiting
// verification); 1 when there is none. Throws AppError on a list that is not
// an array or an "FA" number that is not an integer.
int nextFatturaNumber(const nlohmann::ordered_json& portalList, const QList<Fattura>& local, int year);

// The highest of this year's numbers among the portal's issued invoices (the
// "fatture" entries of the issued-invoice search, "numeroFattura" and
// "dataFattura"); 0 when there is none. A number that is not an integer is
// not of this series and is passed over.
int highestIssuedNumber(const nlohmann::ordered_json& issued, int year);

// Whether the portal holds this invoice: its number, in its year, on the
// list of last numbers or among the issued invoices.
bool portalHoldsFattura(
    const nlohmann::ordered_json& lastNumbers, const nlohmann::ordered_json& issued, const Fattura& fattura);
