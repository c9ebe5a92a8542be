/*
 * Checks a client record in its two forms, JSON text and the binary record of the store. One full
 * sample client is the reference for both: its JSON must equal a fixed text, and its bytes must
 * follow a fixed layout and read back as an equal client. The reading tests take valid input and
 * spoil one thing per row, either by changing the JSON at a pointer or by writing the record
 * fields by hand. In both forms an optional value may be absent, while a missing, null or wrongly
 * typed required value must raise AppError.
 */
#include "common/app_error.h"
#include "invoices/client.h"
#include "invoices/client_adapters.h"
#include "storage/record_store.h"
#include "support/client_samples.h"

#include <QTest>
#include <functional>

using Json = nlohmann::ordered_json;

namespace
{
// This must stay equal to the JSON of sampleFullClient(), key order included, so the two have to
// change together. The pieces join without spaces because dump() writes compact text.
const char* const FullJson
    = R"({"name":"Bar Centrale","email":"info@bar.it","phone":"011 555","codiceDestinatario":"M5UXCR1",)"
      R"("pecDestinatario":"bar@pec.it","datiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"01234567890"},)"
      R"("CodiceFiscale":"RSSMRA80A01L219X","Anagrafica":{"Denominazione":"Caffè Srl"}},)"
      R"("sede":{"Indirizzo":"Via Roma 1","CAP":"10121","Comune":"Torino","Provincia":"TO","Nazione":"IT"},)"
      R"("partitaIva":"01234567890"})";

// A record as the store encodes it: type byte 32 + id, field count, then
// (number, value) pairs written by fill.
using Fill = std::function<void(RecordWriter&)>;
} // namespace
// Lets QTest carry a Fill in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Fill)

class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jsonWritesEveryKeyInOrder();
    void jsonRoundTrip();
    void jsonReadsMissingOptionals();
    void jsonRejects_data();
    void jsonRejects();
    void displayName();
    void adapterLayout();
    void adapterReads_data();
    void adapterReads();

private:
    RecordValue readRecord(quint8 typeByte, int count, const Fill& fill) const;
    std::unique_ptr<RecordStore> m_store;
};

// Runs once before the tests. The adapters must be registered by then, because the writers and
// readers below take them from this store.
void TestClient::initTestCase()
{
    m_store = std::make_unique<RecordStore>();
    registerClientAdapters(*m_store);
}

// Writes the type byte and count directly, so a test can build records that a complete client
// would never produce. The count must match the fields that fill writes. Bytes left over raise a
// runtime_error and not an AppError, so a wrong count of that kind cannot pass as an expected
// refusal.
RecordValue TestClient::readRecord(quint8 typeByte, int count, const Fill& fill) const
{
    RecordWriter writer(m_store->adapters());
    writer.writeByte(typeByte);
    writer.writeByte(quint8(count));
    fill(writer);
    RecordReader reader(m_store->adapters(), writer.bytes());
    RecordValue value = reader.readValue();
    if (!reader.atEnd())
        throw std::runtime_error("bytes left over");
    return value;
}

void TestClient::jsonWritesEveryKeyInOrder()
{
    QCOMPARE(QString::fromStdString(sampleFullClient().toJson().dump()), QString::fromUtf8(FullJson));

    // Absent optionals are written as null, not left out, so all eight keys appear even for a
    // client with only the required texts.
    Client bare;
    bare.name = QStringLiteral("Mario");
    bare.email = QStringLiteral("m@x.it");
    bare.phone = QStringLiteral("333");
    QCOMPARE(QString::fromStdString(bare.toJson().dump()),
        QStringLiteral(R"({"name":"Mario","email":"m@x.it","phone":"333","codiceDestinatario":null,)"
                       R"("pecDestinatario":null,"datiAnagrafici":null,"sede":null,"partitaIva":null})"));
}

void TestClient::jsonRoundTrip()
{
    QCOMPARE(Client::fromJson(Json::parse(FullJson)), sampleFullClient());
    // The three values reset here come back from null keys, while the optionals still set must
    // survive next to them.
    Client bare = sampleFullClient();
    bare.codiceDestinatario.reset();
    bare.datiAnagrafici.reset();
    bare.sede.reset();
    QCOMPARE(Client::fromJson(bare.toJson()), bare);
}

void TestClient::jsonReadsMissingOptionals()
{
    // Here the optional keys are missing altogether, and the required ones stand in another order
    // than toJson writes.
    const Client c = Client::fromJson(Json::parse(R"({"phone":"1","email":"e","name":"n"})"));
    QCOMPARE(c.name, QStringLiteral("n"));
    QCOMPARE(c.phone, QStringLiteral("1"));
    QVERIFY(!c.codiceDestinatario && !c.pecDestinatario && !c.datiAnagrafici && !c.sede && !c.partitaIva);
}

void TestClient::jsonRejects_data()
{
    QTest::addColumn<QString>("pointer"); // where FullJson is changed
    QTest::addColumn<QString>("replacement"); // JSON text, or empty to remove the key
    QTest::newRow("missing phone") << "/phone"
                                   << "";
    // Null is accepted for an optional key but counts as an error for a required one.
    QTest::newRow("null phone") << "/phone"
                                << "null";
    QTest::newRow("number as name") << "/name"
                                    << "12";
    QTest::newRow("number as optional text") << "/codiceDestinatario"
                                             << "7";
    QTest::newRow("text as nested record") << "/sede"
                                           << R"("Torino")";
    QTest::newRow("nested required missing") << "/sede/Nazione"
                                             << "";
    QTest::newRow("deep nested wrong kind") << "/datiAnagrafici/Anagrafica/Denominazione"
                                            << "true";
    QTest::newRow("nested record missing") << "/datiAnagrafici/IdFiscaleIVA"
                                           << "";
    // The empty pointer means the whole document, so the array replaces the client itself.
    QTest::newRow("not an object") << ""
                                   << "[1,2]";
}

void TestClient::jsonRejects()
{
    QFETCH(QString, pointer);
    QFETCH(QString, replacement);
    Json json = Json::parse(FullJson);
    const Json::json_pointer at(pointer.toStdString());
    // "/sede/Nazione" splits into the parent "/sede" and the key "Nazione", which is then erased.
    // The empty pointer has no last key, so a row that uses it must give a replacement.
    if (replacement.isEmpty())
        json[at.parent_pointer()].erase(at.back());
    else
        json[at] = Json::parse(replacement.toStdString());
    QVERIFY_THROWS_EXCEPTION(AppError, Client::fromJson(json));
}

void TestClient::displayName()
{
    Client c = sampleFullClient();
    QCOMPARE(c.displayName(), QStringLiteral("Caffè Srl"));
    // A company name of spaces only counts as missing, so the client's own name is shown.
    c.datiAnagrafici->anagrafica.denominazione = QStringLiteral("  ");
    QCOMPARE(c.displayName(), QStringLiteral("Bar Centrale"));
    c.datiAnagrafici.reset();
    QCOMPARE(c.displayName(), QStringLiteral("Bar Centrale"));
}

void TestClient::adapterLayout()
{
    // Client: type byte 32, eight fields in number order, absent values as null.
    Client c = sampleFullClient();
    // Clearing fields 4 and 6 makes the writer show how it encodes an absent value in the middle
    // of the record.
    c.pecDestinatario.reset();
    c.sede.reset();
    RecordWriter writer(m_store->adapters());
    writer.writeValue(RecordValue::record(c));
    const QByteArray bytes = writer.bytes();
    QCOMPARE(quint8(bytes[0]), quint8(32));
    QCOMPARE(quint8(bytes[1]), quint8(8));
    // The 18 bytes are the field number 0, the text type 4, the length 12 as four bytes with the
    // lowest first, and the 12 letters. The header comes from hex because a zero byte would end a
    // C string.
    QCOMPARE(bytes.mid(2, 18), QByteArray::fromHex("0004") + QByteArray::fromHex("0c000000") + "Bar Centrale");
    QVERIFY(bytes.contains(QByteArray::fromHex("0400"))); // field 4 null
    // 0x21 is 33, the type byte 32 plus id 1. The two nested records below follow the same rule
    // with 34 and 35.
    QVERIFY(bytes.contains(QByteArray::fromHex("052103"))); // field 5: DatiAnagrafici, 3 fields
    QVERIFY(bytes.contains(QByteArray::fromHex("0022020004"))); // IdFiscaleIVA, 2 fields, field 0 text
    QVERIFY(bytes.contains(QByteArray::fromHex("022301"))); // Anagrafica, 1 field
    QVERIFY(bytes.contains(QByteArray::fromHex("0600"))); // field 6 null

    RecordReader reader(m_store->adapters(), bytes);
    QCOMPARE(*reader.readValue().recordAs<Client>(), c);
    QVERIFY(reader.atEnd());
}

void TestClient::adapterReads_data()
{
    QTest::addColumn<int>("typeByte");
    QTest::addColumn<int>("count");
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<bool>("readable");
    // Later rows capture this by value because their functions run in adapterReads, after this
    // function has returned and its locals are gone.
    const Fill required = [](RecordWriter& w) {
        w.writeField(0, QStringLiteral("n"));
        w.writeField(1, QStringLiteral("e"));
        w.writeField(2, QStringLiteral("p"));
    };
    QTest::newRow("only the required fields") << 32 << 3 << required << true;
    // A number the client does not know must be skipped together with its value, whether text,
    // record or bool. The unknown fields stand before and after the required ones, so a reader
    // that skipped too much or too little would lose its place.
    QTest::newRow("unknown field numbers") << 32 << 6 << Fill([required](RecordWriter& w) {
        w.writeField(9, QStringLiteral("future"));
        required(w);
        w.writeField(200, RecordValue::record(Anagrafica{}));
        w.writeField(8, true);
    }) << true;
    QTest::newRow("missing phone") << 32 << 2 << Fill([](RecordWriter& w) {
        w.writeField(0, QStringLiteral("n"));
        w.writeField(1, QStringLiteral("e"));
    }) << false;
    QTest::newRow("null phone") << 32 << 3 << Fill([](RecordWriter& w) {
        w.writeField(0, QStringLiteral("n"));
        w.writeField(1, QStringLiteral("e"));
        w.writeField(2, RecordValue());
    }) << false;
    QTest::newRow("phone of another kind") << 32 << 3 << Fill([](RecordWriter& w) {
        w.writeField(0, QStringLiteral("n"));
        w.writeField(1, QStringLiteral("e"));
        w.writeField(2, 333);
    }) << false;
    // The value is a well-formed record but of the wrong type for field 6, so it must not be read
    // as an absent optional.
    QTest::newRow("optional of another kind") << 32 << 4 << Fill([required](RecordWriter& w) {
        required(w);
        w.writeField(6, RecordValue::record(Anagrafica{QStringLiteral("not a Sede")}));
    }) << false;
    // Type byte 36 is a Sede read on its own. Fields 0 to 3 are there and the fifth is missing.
    QTest::newRow("Sede without Nazione") << 36 << 4 << Fill([](RecordWriter& w) {
        for (quint8 i = 0; i < 4; ++i)
            w.writeField(i, QStringLiteral("x"));
    }) << false;
    QTest::newRow("DatiAnagrafici without Anagrafica") << 33 << 2 << Fill([](RecordWriter& w) {
        w.writeField(0, RecordValue::record(IdFiscaleIVA{QStringLiteral("IT"), QStringLiteral("1")}));
        w.writeField(1, QStringLiteral("CF"));
    }) << false;
}

void TestClient::adapterReads()
{
    QFETCH(int, typeByte);
    QFETCH(int, count);
    QFETCH(Fill, fill);
    QFETCH(bool, readable);
    if (!readable) {
        // The exception must be an AppError; another type fails the row.
        QVERIFY_THROWS_EXCEPTION(AppError, readRecord(quint8(typeByte), count, fill));
        return;
    }
    const RecordValue value = readRecord(quint8(typeByte), count, fill);
    const Client* c = value.recordAs<Client>();
    QVERIFY(c);
    // These checks are the same for every readable row, so a new one must write the same three
    // texts and no optional field.
    QCOMPARE(c->name, QStringLiteral("n"));
    QCOMPARE(c->email, QStringLiteral("e"));
    QCOMPARE(c->phone, QStringLiteral("p"));
    QVERIFY(!c->codiceDestinatario && !c->pecDestinatario && !c->datiAnagrafici && !c->sede && !c->partitaIva);
}

QTEST_GUILESS_MAIN(TestClient)
#include "test_client.moc"
