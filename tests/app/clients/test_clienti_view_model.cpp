/*
 * Tests ClientiViewModel against a ClientStore opened over the test's own data root, comparing
 * what the list shows with what the store holds. A test opens the store, hands store.box() to a
 * view model, changes one side and reads the other. Rows are read through helpers that first
 * finish the search, and clients are addressed by the key found in a row, not by the row number.
 * init() builds a fresh root and record store before each test, so keys and counts start from
 * nothing.
 */
#include "clients/clienti_view_model.h"
#include "invoices/client_store.h"
#include "storage/error_log.h"
#include "storage/record_store.h"
#include "support/client_samples.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
// Starts from fieldNames() with empty text, so the form carries the fields a filled-in screen
// would, then overwrites three of them. formOf("Anna") gives name "Anna" and leaves email and
// codiceFiscale empty.
QVariantMap formOf(const QString& name, const QString& email = {}, const QString& taxCode = {})
{
    QVariantMap form;
    for (const QString& field : ClientiViewModel::fieldNames())
        form.insert(field, QString());
    form[QStringLiteral("name")] = name;
    form[QStringLiteral("email")] = email;
    form[QStringLiteral("codiceFiscale")] = taxCode;
    return form;
}

QStringList names(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows)
        out.append(row.toMap().value(QStringLiteral("name")).toString());
    return out;
}

// The rows of the finished search, with the roles the screen shows.
QVariantList rowsOf(ClientiViewModel& vm)
{
    ClientListModel& model = *vm.model();
    // The search is finished before the rows are counted, so a test can call setQuery() and read
    // the result straight away without waiting.
    model.finishSearch();
    QVariantList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        rows.append(QVariantMap{{QStringLiteral("key"), at.data(ClientListModel::KeyRole)},
            {QStringLiteral("name"), at.data(ClientListModel::NameRole)},
            {QStringLiteral("subtitle"), at.data(ClientListModel::SubtitleRole)}});
    }
    return rows;
}

// Takes the key from what the list shows now, so the row number is relative to the current query.
// The row must exist, and the key has to be fetched again after a change that shifts the rows.
QVariant keyOfRow(ClientiViewModel& vm, int row)
{
    return rowsOf(vm).at(row).toMap().value(QStringLiteral("key"));
}
} // namespace

class TestClientiViewModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filteredListActsOnStoreKeys();
    void listFollowsTheStore();
    void search_data();
    void search();
    void formRoundTrip();
    void importedClientGainsFiscalPartsOnSave();
    void importTwiceAddsTwo();
    void exportIsIndentedInStoreOrder();
    void accentedNamesSurviveRestart();
    void savingADeletedClientDoesNotRestoreIt();

private:
    ClientStore open();

    // Declared before m_store, so that even without cleanup() the record store is destroyed first
    // and the root last.
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<RecordStore> m_store;
};

void TestClientiViewModel::init()
{
    m_root = std::make_unique<TestDataRoot>();
    m_store = std::make_unique<RecordStore>();
}

void TestClientiViewModel::cleanup()
{
    // The record store is released while the data root that ClientStore::open was given still
    // exists.
    m_store.reset();
    m_root.reset();
}

// Uses whatever m_store points to at the time of the call, so a test that replaces m_store gets a
// client store over the new one, on the same path.
ClientStore TestClientiViewModel::open()
{
    return ClientStore::open(*m_store, m_root->path());
}

void TestClientiViewModel::filteredListActsOnStoreKeys()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    for (const char* name : {"Anna Verdi", "Bruno Neri", "Carla Bianchi", "Dario Rossi"})
        vm.addClient(formOf(QString::fromUtf8(name)));

    // "b" shows Bruno and Carla Bianchi: rows 0 and 1, store keys 1 and 2.
    vm.setQuery(QStringLiteral("B"));
    QCOMPARE(names(rowsOf(vm)), (QStringList{"Bruno Neri", "Carla Bianchi"}));

    // Row and key differ on purpose. Row 1 is Carla with key 2, and row 0 is Bruno with key 1. If
    // rows were taken for keys, the save would overwrite Bruno and the delete would remove Anna,
    // both caught by the comparisons below.
    vm.saveClient(keyOfRow(vm, 1), formOf(QStringLiteral("Carla Bianchi Srl")));
    vm.deleteClient(keyOfRow(vm, 0));
    vm.addClient(formOf(QStringLiteral("Bea")));
    // The query "B" still applies after the changes: the renamed client and the new "Bea" both
    // contain a b, so both show.
    QCOMPARE(names(rowsOf(vm)), (QStringList{"Carla Bianchi Srl", "Bea"}));

    const auto all = store.all();
    QCOMPARE(all.size(), 4);
    QStringList stored;
    QList<quint32> keys;
    for (const auto& [key, client] : all) {
        keys.append(key.toInt());
        stored.append(client.name);
    }
    // Bruno's key 1 leaves a gap, and Bea gets 4 instead of the freed 1.
    QCOMPARE(keys, (QList<quint32>{0, 2, 3, 4}));
    QCOMPARE(stored, (QStringList{"Anna Verdi", "Carla Bianchi Srl", "Dario Rossi", "Bea"}));

    // Deleting the last client shows the empty list.
    vm.setQuery(QString());
    // The key of row 0 is read again in each round, because after a deletion another client sits
    // there. The loop ends only if deletions reach the list.
    while (!rowsOf(vm).isEmpty())
        vm.deleteClient(keyOfRow(vm, 0));
    QCOMPARE(store.all().size(), 0);
}

void TestClientiViewModel::listFollowsTheStore()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    // Created after the view model, so resets made during construction are not counted.
    QSignalSpy spy(vm.model(), &QAbstractItemModel::modelReset);
    // A change made elsewhere (the checkout, another screen) shows at once.
    Client elsewhere = sampleFullClient();
    const quint32 key = store.add(elsewhere);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(names(rowsOf(vm)), QStringList{"Bar Centrale"});
    QCOMPARE(
        rowsOf(vm).at(0).toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("info@bar.it - 011 555"));
    store.remove(key);
    // One reset for the add and one for the remove. The reads in between call finishSearch() and
    // must not cause a further reset.
    QCOMPARE(spy.count(), 2);
    QVERIFY(rowsOf(vm).isEmpty());
}

// The found column speaks of sampleFullClient alone. The queries are fragments from the start,
// middle or end of a field, in changed case, so a match has to be a case-insensitive substring.
void TestClientiViewModel::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    // sampleFullClient: Bar Centrale, info@bar.it, 011 555, M5UXCR1,
    // bar@pec.it, RSSMRA80A01L219X, Caffè Srl, 01234567890.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("tax code in lower case") << "rss" << true;
    QTest::newRow("name, mixed case") << "cENTR" << true;
    QTest::newRow("email") << "@bar.it" << true;
    QTest::newRow("phone") << "555" << true;
    QTest::newRow("recipient code") << "m5ux" << true;
    QTest::newRow("VAT number") << "4567890" << true;
    // "pec.it" occurs just in the PEC address and "caffè" just in the company name, so a hit on
    // either row would mean that field is being searched.
    QTest::newRow("PEC is not searched") << "pec.it" << false;
    QTest::newRow("company name is not searched") << "caffè" << false;
    QTest::newRow("nothing") << "zzz" << false;
}

void TestClientiViewModel::search()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    // The matching rule is checked on its own first, then through the list, so a failure shows
    // which of the two went wrong.
    QCOMPARE(ClientiViewModel::matches(sampleFullClient(), query), found);

    ClientStore store = open();
    store.add(sampleMinimalClient());
    store.add(sampleFullClient());
    ClientiViewModel vm(store.box());
    vm.setQuery(query);
    // An empty query shows both clients. The minimal client must match none of the other queries,
    // which leaves 1 row when the full client is found and 0 when it is not.
    QCOMPARE(rowsOf(vm).size(), query.isEmpty() ? 2 : (found ? 1 : 0));
}

void TestClientiViewModel::formRoundTrip()
{
    ClientStore store = open();
    const quint32 key = store.add(sampleFullClient());
    ClientiViewModel vm(store.box());
    const QVariantMap form = vm.form(qint64(key));
    QCOMPARE(form.size(), 13);
    QCOMPARE(form.value("denominazione").toString(), QStringLiteral("Caffè Srl"));
    QCOMPARE(form.value("codiceFiscale").toString(), QStringLiteral("RSSMRA80A01L219X"));
    QCOMPARE(form.value("provincia").toString(), QStringLiteral("TO"));
    QCOMPARE(form.value("pecDestinatario").toString(), QStringLiteral("bar@pec.it"));

    // Saved unchanged, the tax code also becomes the VAT identifier's code.
    vm.saveClient(qint64(key), form);
    // The expected client is the sample with one part replaced, so the comparison also proves that
    // the save left the other compared fields as they were.
    Client expected = sampleFullClient();
    expected.datiAnagrafici->idFiscaleIVA = {QStringLiteral("IT"), QStringLiteral("RSSMRA80A01L219X")};
    QCOMPARE(store.all().at(0).second, expected);

    // A new form is all empty, and an unknown key reads as a new form.
    for (const QVariant& k : {QVariant(), QVariant(qint64(99))}) {
        const QVariantMap empty = vm.form(k);
        QCOMPARE(empty.keys().size(), 13);
        for (const QVariant& v : empty)
            QCOMPARE(v.toString(), QString());
    }
}

// An imported client has no datiAnagrafici or sede. The form shows their fields as empty text, and
// saving that form creates both parts, with the country code set to IT and the rest blank.
void TestClientiViewModel::importedClientGainsFiscalPartsOnSave()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    vm.importSample();
    const QVariant key = keyOfRow(vm, 0);
    const QVariantMap form = vm.form(key);
    for (const char* field : {"denominazione", "codiceFiscale", "indirizzo", "nazione", "partitaIva"})
        QCOMPARE(form.value(QLatin1String(field)).toString(), QString());
    QVERIFY(!form.value("name").toString().isEmpty());

    vm.saveClient(key, form);
    const Client saved = store.all().at(0).second;
    // QVERIFY leaves the test if either optional is empty, so the dereferences below run on filled
    // ones.
    QVERIFY(saved.datiAnagrafici && saved.sede);
    QCOMPARE(saved.datiAnagrafici->idFiscaleIVA.idPaese, QStringLiteral("IT"));
    QCOMPARE(saved.datiAnagrafici->codiceFiscale, QString());
    QCOMPARE(*saved.sede, Sede{});
    // A blank company name leaves invoices with the client's name.
    QCOMPARE(saved.displayName(), form.value("name").toString());
}

void TestClientiViewModel::importTwiceAddsTwo()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    vm.importSample();
    vm.importSample();
    const auto all = store.all();
    QCOMPARE(all.size(), 2);
    // Importing does not merge duplicates: the same client is stored twice, under two keys.
    QCOMPARE(all.at(0).second, all.at(1).second);
    const Client& c = all.at(0).second;
    QVERIFY(!c.name.isEmpty() && !c.email.isEmpty() && !c.phone.isEmpty());
    QVERIFY(!c.datiAnagrafici && !c.sede && !c.partitaIva && !c.codiceDestinatario && !c.pecDestinatario);
    QCOMPARE(rowsOf(vm).size(), 2);
}

void TestClientiViewModel::exportIsIndentedInStoreOrder()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    QCOMPARE(vm.exportJson(), QStringLiteral("[]"));
    Client first = sampleMinimalClient();
    // Zeta is stored before Mario, the reverse of alphabetical order, so finding Zeta first in the
    // text shows that the export follows the store.
    first.name = QStringLiteral("Zeta");
    store.add(first);
    store.add(sampleMinimalClient());
    const QString json = vm.exportJson();
    // Pins the two-space indent and the field order. Name comes before email, which an
    // alphabetical sort of the keys would turn round.
    QVERIFY(json.startsWith(QStringLiteral("[\n  {\n    \"name\": \"Zeta\",\n    \"email\": \"\",\n")));
    QVERIFY(json.indexOf(QStringLiteral("\"Zeta\"")) < json.indexOf(QStringLiteral("\"Mario\"")));
    // An absent optional part is written as null and not left out.
    QVERIFY(json.contains(QStringLiteral("\n    \"datiAnagrafici\": null,\n")));
    QVERIFY(json.endsWith(QStringLiteral("\n  }\n]")));
}

void TestClientiViewModel::accentedNamesSurviveRestart()
{
    const QString name = QStringLiteral("Caffè Società Ñandú — 東京");
    {
        // This inner scope destroys the view model and the client store before m_store is
        // replaced, so neither outlives the record store it was opened on.
        ClientStore store = open();
        ClientiViewModel vm(store.box());
        QVariantMap form = formOf(name, QStringLiteral("perché@esempio.it"));
        form[QStringLiteral("denominazione")] = QStringLiteral("Pâtisserie Èze Srl");
        vm.addClient(form);
    }
    m_store = std::make_unique<RecordStore>(); // the process starts again
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    QCOMPARE(names(rowsOf(vm)), QStringList{name});
    const QVariantMap form = vm.form(keyOfRow(vm, 0));
    QCOMPARE(form.value("email").toString(), QStringLiteral("perché@esempio.it"));
    QCOMPARE(form.value("denominazione").toString(), QStringLiteral("Pâtisserie Èze Srl"));
}

void TestClientiViewModel::savingADeletedClientDoesNotRestoreIt()
{
    ClientStore store = open();
    ClientiViewModel vm(store.box());
    vm.addClient(formOf(QStringLiteral("Anna")));
    // Key and form are taken before the removal, as a dialog that is already open would hold them.
    const QVariant key = keyOfRow(vm, 0);
    const QVariantMap form = vm.form(key);
    store.remove(BoxKey(quint32(key.toLongLong()))); // gone while the dialog was open
    vm.saveClient(key, form);
    QCOMPARE(store.all().size(), 0);
    // The save must neither add the client again nor pass silently: it leaves a message in the
    // error log.
    QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("non è più")));
}

QTEST_MAIN(TestClientiViewModel)
#include "test_clienti_view_model.moc"
