#pragma once

#include "client.h"
#include "storage/record_adapter.h"

class RecordStore;

// The record-store adapters of the client records, registered under the
// fixed type ids 0 to 4. Each writes its field count, then each field as its
// number and its value; reading collects the fields by number, so fields
// with unknown numbers are skipped and a missing optional field reads as
// null.

class ClientAdapter : public RecordAdapter<Client>
{
public:
    int typeId() const override { return 0; }
    QString typeName() const override { return QStringLiteral("Client"); }
    void write(RecordWriter& writer, const Client& value) const override;
    Client read(RecordReader& reader) const override;
};

class DatiAnagraficiAdapter : public RecordAdapter<DatiAnagrafici>
{
public:
    int typeId() const override { return 1; }
    QString typeName() const override { return QStringLiteral("DatiAnagrafici"); }
    void write(RecordWriter& writer, const DatiAnagrafici& value) const override;
    DatiAnagrafici read(RecordReader& reader) const override;
};

class IdFiscaleIVAAdapter : public RecordAdapter<IdFiscaleIVA>
{
public:
    int typeId() const override { return 2; }
    QString typeName() const override { return QStringLiteral("IdFiscaleIVA"); }
    void write(RecordWriter& writer, const IdFiscaleIVA& value) const override;
    IdFiscaleIVA read(RecordReader& reader) const override;
};

class AnagraficaAdapter : public RecordAdapter<Anagrafica>
{
public:
    int typeId() const override { return 3; }
    QString typeName() const override { return QStringLiteral("Anagrafica"); }
    void write(RecordWriter& writer, const Anagrafica& value) const override;
    Anagrafica read(RecordReader& reader) const override;
};

class SedeAdapter : public RecordAdapter<Sede>
{
public:
    int typeId() const override { return 4; }
    QString typeName() const override { return QStringLiteral("Sede"); }
    void write(RecordWriter& writer, const Sede& value) const override;
    Sede read(RecordReader& reader) const override;
};

// Registers the five adapters in type id order.
void registerClientAdapters(RecordStore& store);
