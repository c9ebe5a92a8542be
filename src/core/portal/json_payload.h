#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

using OrderedJson = nlohmann::ordered_json;

// The cart as the document builder reads it: item name to its unit prices,
// in the order added.
using CartBucket = QList<QPair<QString, QList<double>>>;
// Item name to its VAT code text ("22%", "N2 Non soggette").
using VatCodes = QHash<QString, QString>;

struct DatiTrasmissione {
    QString formato;
    OrderedJson toJson() const;
};

struct IdentificativiFiscali {
    QString codicePaese;
    QString partitaIva;
    QString codiceFiscale;
    static IdentificativiFiscali fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

struct AltriDatiIdentificativi {
    QString denominazione;
    QString nome;
    QString cognome;
    QString indirizzo;
    QString numeroCivico;
    QString cap;
    QString comune;
    QString provincia;
    QString nazione = QStringLiteral("IT");
    bool modificati = false;
    QString defAliquotaIVA;
    bool nuovoUtente = false;
    static AltriDatiIdentificativi fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

// The seller, as the portal's fiscal data give it.
struct CedentePrestatore {
    IdentificativiFiscali identificativiFiscali;
    AltriDatiIdentificativi altriDatiIdentificativi;
    QStringList multiAttivita;
    QStringList multiSede;
    static CedentePrestatore fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

struct ElementoContabile {
    QString idElementoContabile;
    QString resiPregressi;
    QString reso;
    QString quantita;
    QString descrizioneProdotto;
    QString prezzoLordo;
    QString prezzoUnitario;
    QString scontoUnitario;
    QString scontoLordo;
    QString aliquotaIVA;
    QString importoIVA;
    QString imponibile;
    QString imponibileNetto;
    QString totale;
    QString omaggio;
    OrderedJson toJson() const;
};

// One payment entry; its JSON has "tipo" and "importo" only.
struct Vendita {
    Vendita() = default;
    Vendita(QString tipoText, QString importoText)
        : tipo(std::move(tipoText))
        , importo(std::move(importoText))
    {
    }

    QString tipo;
    QString importo;
    QString numero;
    OrderedJson toJson() const;

protected:
    bool m_writesNumero = false;
};

// The ticket entry, whose JSON adds "numero".
struct VenditaWithNumero : Vendita {
    VenditaWithNumero(QString tipoText, QString importoText, QString numeroText)
        : Vendita(std::move(tipoText), std::move(importoText))
    {
        numero = std::move(numeroText);
        m_writesNumero = true;
    }
};

struct MultiAttivita {
    QString codiceAttivita;
    QString descAttivita;
    OrderedJson toJson() const;
};

// The keys that sales and voids share, up to the accounting lines.
struct DocumentoCommercialeBase {
    QString cfCessionarioCommittente;
    bool flagDocCommPerRegalo = false;
    QString progressivoCollegato;
    QString dataOra;
    MultiAttivita multiAttivita;
    QString importoTotaleIva;
    QString scontoTotale;
    QString scontoTotaleLordo;
    QString totaleImponibile;
    QString ammontareComplessivo;
    QString totaleNonRiscosso;
    QList<ElementoContabile> elementiContabili;

protected:
    OrderedJson headJson() const;
};

struct DocumentoCommerciale : DocumentoCommercialeBase {
    QList<Vendita> vendita;
    QString scontoAbbuono;
    QString importoDetraibileDeducibile;
    OrderedJson toJson() const;
};

struct JsonPayload {
    DatiTrasmissione datiTrasmissione;
    CedentePrestatore cedentePrestatore;
    DocumentoCommerciale documentoCommerciale;
    bool flagIdentificativiModificati = false;
    OrderedJson toJson() const;
};

struct ResoAnnullo {
    QString tipologia;
    QString dataOra;
    QString progressivo;
    OrderedJson toJson() const;
};

struct DocumentoCommercialeAnnullo : DocumentoCommercialeBase {
    ResoAnnullo resoAnnullo;
    QString scontoAbbuono;
    QString importoDetraibileDeducibile;
    QString numeroProgressivo;
    OrderedJson toJson() const;
};

struct JsonPayloadAnnullo {
    DatiTrasmissione datiTrasmissione;
    CedentePrestatore cedentePrestatore;
    DocumentoCommercialeAnnullo documentoCommerciale;
    bool flagIdentificativiModificati = false;
    QString idtrx;
    OrderedJson toJson() const;
};

namespace PaymentCodes
{
// The six payment codes in the order of the document's entries.
const QStringList& all();
} // namespace PaymentCodes

// The compact UTF-8 text of a JSON value, keys in order, non-ASCII as is.
QByteArray compactJson(const OrderedJson& json);

// The seller from the portal's fiscal-data answer text. An empty object
// fails with "Decoded JSON is empty"; wrong types fail with the JSON
// reader's error.
CedentePrestatore readSeller(const QString& fiscalDataText);

// The commercial document of a sale.
JsonPayload buildJsonPayload(const CedentePrestatore& seller, const CartBucket& bucket, const VatCodes& vatCodes,
    const QString& paymentCode, const QString& lotteryCode, const QDate& today = QDate::currentDate());
