#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The client records. In JSON each is an object with its keys in field
// order; fromJson throws AppError when a value has the wrong kind or a
// required value is missing.

struct IdFiscaleIVA {
    QString idPaese; // the registry screen always writes "IT"
    QString idCodice;

    nlohmann::ordered_json toJson() const;
    static IdFiscaleIVA fromJson(const nlohmann::ordered_json& json);
    bool operator==(const IdFiscaleIVA&) const = default;
};

struct Anagrafica {
    QString denominazione;

    nlohmann::ordered_json toJson() const;
    static Anagrafica fromJson(const nlohmann::ordered_json& json);
    bool operator==(const Anagrafica&) const = default;
};

struct DatiAnagrafici {
    IdFiscaleIVA idFiscaleIVA;
    QString codiceFiscale;
    Anagrafica anagrafica;

    nlohmann::ordered_json toJson() const;
    static DatiAnagrafici fromJson(const nlohmann::ordered_json& json);
    bool operator==(const DatiAnagrafici&) const = default;
};

struct Sede {
    QString indirizzo;
    QString cap;
    QString comune;
    QString provincia;
    QString nazione;

    nlohmann::ordered_json toJson() const;
    static Sede fromJson(const nlohmann::ordered_json& json);
    bool operator==(const Sede&) const = default;
};

struct Client {
    QString name;
    QString email;
    QString phone;
    std::optional<QString> codiceDestinatario;
    std::optional<QString> pecDestinatario;
    std::optional<DatiAnagrafici> datiAnagrafici;
    std::optional<Sede> sede;
    std::optional<QString> partitaIva;

    // The name invoices show: the company name of the fiscal identity when
    // there is one and it is not blank, otherwise name.
    QString displayName() const;

    // All eight keys, absent values as null.
    nlohmann::ordered_json toJson() const;
    static Client fromJson(const nlohmann::ordered_json& json);
    bool operator==(const Client&) const = default;
};
