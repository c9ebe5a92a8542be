#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One document found on the portal, as a search lists it.
struct Receipt {
    QString idtrx;
    QString numeroProgressivo;
    QString data; // as the portal wrote it
    QString tipoOperazione; // "V" sale, "A" void
    std::optional<QString> annulli; // "A" once voided, or the voided document's number
    double ammontareComplessivo = 0.0;

    // From one element of "elencoRisultati". Absent or null fields are empty
    // (0 for the amount, absent for "annulli"); a value of the wrong JSON type
    // fails with the JSON reader's type error.
    static Receipt fromJson(const nlohmann::ordered_json& object);

    bool isVoided() const { return annulli == QStringLiteral("A"); }
    bool isVoid() const { return tipoOperazione == QStringLiteral("A"); }

    bool operator==(const Receipt&) const = default;
};
