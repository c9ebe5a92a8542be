#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// One row of the invoice preview, in screen order.
struct AnteprimaRow {
    enum Kind {
        Heading, // the company name, large, centred
        Section, // a bold section title
        Title, // a line's description, bold
        Info, // label in grey, value in bold
        Divider,
        Footer, // the closing italic line
    };
    Kind kind = Divider;
    QString label;
    QString value;
    bool operator==(const AnteprimaRow&) const = default;
};

// The preview of one invoice body: what the invoice preview screen shows.
struct AnteprimaFattura {
    QString heading;
    QList<AnteprimaRow> rows;
};

// The rows for one "FatturaElettronicaBody" map under the given heading.
QList<AnteprimaRow> anteprimaRows(const nlohmann::ordered_json& body, const QString& heading);

// Whose invoice it is: an issued one is headed by our company name, a
// received one by its supplier ("CedentePrestatore").
enum class VersoFattura { Emessa, Ricevuta };

// One preview per body of a parsed file (a lot holds several); a map
// without "FatturaElettronicaBody" is previewed whole.
QList<AnteprimaFattura> anteprimeFattura(
    const nlohmann::ordered_json& fileMap, VersoFattura verso, const QString& companyName);

// The supplier's name in the header: Denominazione, else Nome and Cognome.
QString cedentePrestatore(const nlohmann::ordered_json& fileMap);
