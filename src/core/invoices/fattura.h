#pragma once

#include "client.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;

// The part of a sale at one VAT rate. Amounts are euros, unrounded.
struct VatBucket {
    QString codiceIva; // "22", "7.65", or a nature code ("N2") taxed at 0
    double imponibile = 0;
    double imposta = 0;
    double totale = 0;
    QList<QPair<QString, QList<double>>> itemsByName; // insertion order kept
    QStringList items;

    nlohmann::ordered_json toJson() const;
    static VatBucket fromJson(const nlohmann::ordered_json& json);
    bool operator==(const VatBucket&) const = default;
};

// One invoice: a transmitted one of this shop, or a received one.
struct Fattura {
    QString idFattura;
    QString denominazioneEmittente;
    QString denominazioneCliente;
    QString numeroFattura;
    QString dataFattura;
    QString imponibile;
    QString imposta;
    QString stato;
    std::optional<Client> client;
    std::optional<QList<VatBucket>> vatBuckets;

    // The eight texts, then "client" and "vatBuckets" only when present.
    nlohmann::ordered_json toJson() const;
    static Fattura fromJson(const nlohmann::ordered_json& json);
    bool operator==(const Fattura&) const = default;
};

// An issued invoice as the portal's search lists it.
struct FatturaInviata {
    QString denominazioneCliente;
    QString numeroFattura;
    QString dataFattura;
    QString imponibile;
    QString imposta;
    QString idFattura;

    static FatturaInviata fromJson(const nlohmann::ordered_json& json);
};

// The last results of the invoice searches, kept for the run of the
// application by its sale context (InvoiceService).
struct FattureStorage {
    QList<Fattura> fatture; // received
};
struct FattureStorageInviate {
    QList<FatturaInviata> fattureInviate; // issued
};

// How a VAT code taxes an item. The invoice and its record classify codes
// the same way, so the record's totals equal the invoice's.
struct VatClass {
    QString key; // the bucket key: the rate as a plain number, or the nature code
    double rate = 22; // percent
    QString nature; // "N1".."N7" for a nature code, else empty
};
// A missing, empty or unreadable code is the default 22 %; a nature code
// ("N2 Non soggette") is rate 0 under its own key.
VatClass classifyVatCode(const std::optional<QString>& code);

// The cart split by VAT rate, buckets in order of first appearance.
using InvoiceCart = QList<QPair<QString, QList<double>>>;
QList<VatBucket> generaVatBuckets(const InvoiceCart& bucket, const QHash<QString, QString>& vatCodes);

// The stored "fatture_trasmesse" list element by element: an element that
// does not decode is kept as stored, so one damaged record neither hides
// the others nor is lost when the list is written back.
struct FattureTrasmesseStore {
    struct Entry {
        std::optional<Fattura> fattura; // empty for an unreadable element
        nlohmann::ordered_json raw; // the element as stored, when unreadable
    };
    bool present = false; // the key exists
    QList<Entry> entries;
    QString error; // the first element's failure, empty when all decode

    QList<Fattura> readable() const;
    nlohmann::ordered_json toJson() const;
};
// Throws only when the stored text is not a JSON array.
FattureTrasmesseStore readFattureTrasmesse(const PreferenceStore& prefs);
void writeFattureTrasmesse(PreferenceStore& prefs, const FattureTrasmesseStore& store);

// The readable invoices stored under "fatture_trasmesse"; throws on a stored
// text that is not an array.
QList<Fattura> loadFattureTrasmesse(const PreferenceStore& prefs);
// Appends the invoice unless one with its idFattura and the same year of
// dataFattura is stored (numbers restart each year); false then.
bool saveFatturaTrasmesse(PreferenceStore& prefs, const Fattura& fattura);
