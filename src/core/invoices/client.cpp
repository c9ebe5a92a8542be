#include "client.h"

#include "json_fields.h"

using namespace JsonFields;

Json IdFiscaleIVA::toJson() const
{
    return Json{{"IdPaese", text(idPaese)}, {"IdCodice", text(idCodice)}};
}

IdFiscaleIVA IdFiscaleIVA::fromJson(const Json& json)
{
    const Json& o = object(json, "IdFiscaleIVA");
    return {requiredText(o, "IdPaese", "IdFiscaleIVA"), requiredText(o, "IdCodice", "IdFiscaleIVA")};
}

Json Anagrafica::toJson() const
{
    return Json{{"Denominazione", text(denominazione)}};
}

Anagrafica Anagrafica::fromJson(const Json& json)
{
    return {requiredText(object(json, "Anagrafica"), "Denominazione", "Anagrafica")};
}

Json DatiAnagrafici::toJson() const
{
    return Json{{"IdFiscaleIVA", idFiscaleIVA.toJson()}, {"CodiceFiscale", text(codiceFiscale)},
        {"Anagrafica", anagrafica.toJson()}};
}

DatiAnagrafici DatiAnagrafici::fromJson(const Json& json)
{
    const Json& o = object(json, "DatiAnagrafici");
    return {IdFiscaleIVA::fromJson(requiredObject(o, "IdFiscaleIVA", "DatiAnagrafici")),
        requiredText(o, "CodiceFiscale", "DatiAnagrafici"),
        Anagrafica::fromJson(requiredObject(o, "Anagrafica", "DatiAnagrafici"))};
}

Json Sede::toJson() const
{
    return Json{{"Indirizzo", text(indirizzo)}, {"CAP", text(cap)}, {"Comune", text(comune)},
        {"Provincia", text(provincia)}, {"Nazione", text(nazione)}};
}

Sede Sede::fromJson(const Json& json)
{
    const Json& o = object(json, "Sede");
    return {requiredText(o, "Indirizzo", "Sede"), requiredText(o, "CAP", "Sede"), requiredText(o, "Comune", "Sede"),
        requiredText(o, "Provincia", "Sede"), requiredText(o, "Nazione", "Sede")};
}

QString Client::displayName() const
{
    // A blank company name (the registry form always writes one) is no name.
    if (datiAnagrafici && !datiAnagrafici->anagrafica.denominazione.trimmed().isEmpty())
        return datiAnagrafici->anagrafica.denominazione;
    return name;
}

Json Client::toJson() const
{
    return Json{{"name", text(name)}, {"email", text(email)}, {"phone", text(phone)},
        {"codiceDestinatario", text(codiceDestinatario)}, {"pecDestinatario", text(pecDestinatario)},
        {"datiAnagrafici", datiAnagrafici ? datiAnagrafici->toJson() : Json(nullptr)},
        {"sede", sede ? sede->toJson() : Json(nullptr)}, {"partitaIva", text(partitaIva)}};
}

Client Client::fromJson(const Json& json)
{
    const Json& o = object(json, "Client");
    Client client;
    client.name = requiredText(o, "name", "Client");
    client.email = requiredText(o, "email", "Client");
    client.phone = requiredText(o, "phone", "Client");
    client.codiceDestinatario = optionalText(o, "codiceDestinatario", "Client");
    client.pecDestinatario = optionalText(o, "pecDestinatario", "Client");
    if (const Json* dati = optionalObject(o, "datiAnagrafici", "Client"))
        client.datiAnagrafici = DatiAnagrafici::fromJson(*dati);
    if (const Json* sede = optionalObject(o, "sede", "Client"))
        client.sede = Sede::fromJson(*sede);
    client.partitaIva = optionalText(o, "partitaIva", "Client");
    return client;
}
