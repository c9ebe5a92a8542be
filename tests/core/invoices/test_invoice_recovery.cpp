// The invoice in flight across a crash, and the checks made before anything
// is sent: an accepted invoice is recorded exactly once at the next start, an
// unanswered one is set aside (never re-sent) and keeps its number taken, and
// a refused invoice reaches no portal call.
#include "invoices/fattura_elettronica.h"
#include "invoices/invoice_journal.h"
#include "invoices/invoice_service.h"
#include "portal/portal_client.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "support/client_samples.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QTest>
#include <memory>

using Json = nlohmann::ordered_json;

namespace
{
Fattura invoiceNumber(const QString& number)
{
    Fattura f;
    f.idFattura = f.numeroFattura = number;
    f.denominazioneEmittente = QStringLiteral("Bar Sport");
    f.denominazioneCliente = QStringLiteral("Caffè Srl");
    f.dataFattura = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T10:00:00.000");
    f.imponibile = QStringLiteral("5.00");
    f.imposta = QStringLiteral("1.10");
    f.stato = QStringLiteral("In elaborazione");
    f.client = sampleFullClient();
    return f;
}

struct Shop : TestShop {
    Shop() { sale().recoverAtStart(); }
};
} // namespace
Q_DECLARE_METATYPE(Client)

class TestInvoiceRecovery : public QObject
{
    Q_OBJECT

private slots:
    void acceptedIsRecordedOnce();
    void postingIsSetAsideAndItsNumberKept();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void pickerFilter();
};

void TestInvoiceRecovery::acceptedIsRecordedOnce()
{
    Shop shop;
    const Fattura fattura = invoiceNumber(QStringLiteral("4"));
    {
        // The process dies right after the portal accepted the PUT.
        InvoiceJournal journal(shop.prefs());
        journal.begin(Json{{"FatturaElettronicaHeader", Json::object()}}, fattura);
        journal.markAccepted();
        QCOMPARE(journal.current()->stage, QStringLiteral("accepted"));
    }
    shop.restart();
    shop.restart();
    const auto stored = loadFattureTrasmesse(shop.prefs());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first(), fattura);
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    QVERIFY(shop.sale().notice().isEmpty());
}

void TestInvoiceRecovery::postingIsSetAsideAndItsNumberKept()
{
    Shop shop;
    InvoiceJournal(shop.prefs()).begin(Json::object(), invoiceNumber(QStringLiteral("9")));
    shop.restart();
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    QVERIFY(loadFattureTrasmesse(shop.prefs()).isEmpty());
    QVERIFY2(shop.sale().notice().contains(QStringLiteral("n. 9")), qPrintable(shop.sale().notice()));
    const QList<Fattura> aside = shop.sale().invoices().journal().toVerify();
    QCOMPARE(aside.size(), 1);
    // A later invoice never takes its number, even if the portal never listed it.
    QCOMPARE(nextFatturaNumber(Json::array(), aside, QDate::currentDate().year()), 10);
    shop.restart();
    QCOMPARE(shop.sale().invoices().journal().toVerify().size(), 1);
}

void TestInvoiceRecovery::refusalsSendNothing_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<QString>("vatCode");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("reason");

    const Client full = sampleFullClient();
    QTest::newRow("no company name") << full << "22%"
                                     << ""
                                     << "ragione sociale";
    Client noIds = full;
    noIds.partitaIva.reset();
    noIds.datiAnagrafici->codiceFiscale.clear();
    QTest::newRow("no VAT number nor tax code") << noIds << "22%"
                                                << "Bar Sport"
                                                << "né partita IVA né codice fiscale";
    Client onlyTaxCode = full;
    onlyTaxCode.partitaIva.reset();
    onlyTaxCode.sede->cap.clear();
    QTest::newRow("incomplete address") << onlyTaxCode << "22%"
                                        << "Bar Sport"
                                        << "indirizzo completo";
    Client noAddress = full;
    noAddress.sede.reset();
    QTest::newRow("no address") << noAddress << "22%"
                                << "Bar Sport"
                                << "indirizzo completo";
    QTest::newRow("N6 item") << full << "N6 Altro non IVA"
                             << "Bar Sport"
                             << "natura valida";
}

void TestInvoiceRecovery::refusalsSendNothing()
{
    QFETCH(Client, client);
    QFETCH(QString, vatCode);
    QFETCH(QString, company);
    QFETCH(QString, reason);
    Shop shop;
    PortalSimHarness& portal = shop.portal;
    if (!company.isEmpty())
        portal.storeSecret(QStringLiteral("ragioneSociale"), company);
    InvoiceService service(shop.prefs(), shop.root.secure(), shop.root.records(), shop.sale().cart(), portal.client());
    int sendingSignals = 0;
    connect(&service, &InvoiceService::sendingChanged, this, [&] { ++sendingSignals; });
    const QList<CartItemModel> lines{{QStringLiteral("Panino"), {6.10}}};
    const auto outcome
        = PortalSimHarness::wait(service.send(client, lines, VatCodes{{QStringLiteral("Panino"), vatCode}}));
    QVERIFY(!outcome.recorded);
    QVERIFY2(outcome.failure.contains(reason), qPrintable(outcome.failure));
    QVERIFY(portal.sim().requests().isEmpty());
    QCOMPARE(sendingSignals, 0);
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    QVERIFY(!shop.prefs().contains(QStringLiteral("fatture_trasmesse")));
}

void TestInvoiceRecovery::pickerFilter()
{
    QVERIFY(filterClients({}, QString()).isEmpty());
    QVERIFY(filterClients({}, QStringLiteral("rossi")).isEmpty());

    Client rossi = sampleMinimalClient();
    rossi.name = QStringLiteral("Ufficio tecnico");
    rossi.email = QStringLiteral("rossi@studio.it");
    Client company = sampleFullClient(); // tax code RSSMRA80A01L219X
    Client other = sampleMinimalClient();
    const QList<Client> clients{rossi, company, other};
    QCOMPARE(filterClients(clients, QString()), (QList<int>{0, 1, 2}));
    QCOMPARE(filterClients(clients, QStringLiteral("ROSSI")), (QList<int>{0}));
    QCOMPARE(filterClients(clients, QStringLiteral("rssmra")), (QList<int>{1}));
    QCOMPARE(filterClients(clients, QStringLiteral("333")), (QList<int>{0, 2}));
    QCOMPARE(filterClients(clients, QStringLiteral("nessuno")), QList<int>());
}

QTEST_GUILESS_MAIN(TestInvoiceRecovery)
#include "test_invoice_recovery.moc"
