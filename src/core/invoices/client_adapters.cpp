#include "client_adapters.h"

#include "storage/record_store.h"

using namespace RecordFields;

void ClientAdapter::write(RecordWriter& w, const Client& v) const
{
    w.writeByte(8);
    w.writeField(0, v.name);
    w.writeField(1, v.email);
    w.writeField(2, v.phone);
    w.writeField(3, RecordValue::text(v.codiceDestinatario));
    w.writeField(4, RecordValue::text(v.pecDestinatario));
    w.writeField(5, RecordValue::optionalRecord(v.datiAnagrafici));
    w.writeField(6, RecordValue::optionalRecord(v.sede));
    w.writeField(7, RecordValue::text(v.partitaIva));
}

Client ClientAdapter::read(RecordReader& r) const
{
    const auto f = r.readFields();
    Client c;
    c.name = requiredText(f, 0, "Client", "name");
    c.email = requiredText(f, 1, "Client", "email");
    c.phone = requiredText(f, 2, "Client", "phone");
    c.codiceDestinatario = optionalText(f, 3, "Client", "codiceDestinatario");
    c.pecDestinatario = optionalText(f, 4, "Client", "pecDestinatario");
    c.datiAnagrafici = optionalRecord<DatiAnagrafici>(f, 5, "Client", "datiAnagrafici");
    c.sede = optionalRecord<Sede>(f, 6, "Client", "sede");
    c.partitaIva = optionalText(f, 7, "Client", "partitaIva");
    return c;
}

void DatiAnagraficiAdapter::write(RecordWriter& w, const DatiAnagrafici& v) const
{
    w.writeByte(3);
    w.writeField(0, RecordValue::record(v.idFiscaleIVA));
    w.writeField(1, v.codiceFiscale);
    w.writeField(2, RecordValue::record(v.anagrafica));
}

DatiAnagrafici DatiAnagraficiAdapter::read(RecordReader& r) const
{
    const auto f = r.readFields();
    return {requiredRecord<IdFiscaleIVA>(f, 0, "DatiAnagrafici", "IdFiscaleIVA"),
        requiredText(f, 1, "DatiAnagrafici", "CodiceFiscale"),
        requiredRecord<Anagrafica>(f, 2, "DatiAnagrafici", "Anagrafica")};
}

void IdFiscaleIVAAdapter::write(RecordWriter& w, const IdFiscaleIVA& v) const
{
    w.writeByte(2);
    w.writeField(0, v.idPaese);
    w.writeField(1, v.idCodice);
}

IdFiscaleIVA IdFiscaleIVAAdapter::read(RecordReader& r) const
{
    const auto f = r.readFields();
    return {requiredText(f, 0, "IdFiscaleIVA", "IdPaese"), requiredText(f, 1, "IdFiscaleIVA", "IdCodice")};
}

void AnagraficaAdapter::write(RecordWriter& w, const Anagrafica& v) const
{
    w.writeByte(1);
    w.writeField(0, v.denominazione);
}

Anagrafica AnagraficaAdapter::read(RecordReader& r) const
{
    const auto f = r.readFields();
    return {requiredText(f, 0, "Anagrafica", "Denominazione")};
}

void SedeAdapter::write(RecordWriter& w, const Sede& v) const
{
    w.writeByte(5);
    w.writeField(0, v.indirizzo);
    w.writeField(1, v.cap);
    w.writeField(2, v.comune);
    w.writeField(3, v.provincia);
    w.writeField(4, v.nazione);
}

Sede SedeAdapter::read(RecordReader& r) const
{
    const auto f = r.readFields();
    return {requiredText(f, 0, "Sede", "Indirizzo"), requiredText(f, 1, "Sede", "CAP"),
        requiredText(f, 2, "Sede", "Comune"), requiredText(f, 3, "Sede", "Provincia"),
        requiredText(f, 4, "Sede", "Nazione")};
}

void registerClientAdapters(RecordStore& store)
{
    store.registerAdapter(std::make_shared<ClientAdapter>());
    store.registerAdapter(std::make_shared<DatiAnagraficiAdapter>());
    store.registerAdapter(std::make_shared<IdFiscaleIVAAdapter>());
    store.registerAdapter(std::make_shared<AnagraficaAdapter>());
    store.registerAdapter(std::make_shared<SedeAdapter>());
}
