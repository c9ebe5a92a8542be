// The preview's reprint against the portal simulator and the virtual
// receipt printer: the paper comes out again, and nothing else moves.
#include "archive/anteprima_view_model.h"
#include "portal/receipt_service.h"
#include "storage/preference_store.h"
#include "support/context_engine.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"
#include "virtual_escpos_printer.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace
{
// Every stored preference row, to see that nothing was written.
QMap<QString, QString> preferenceRows(PreferenceStore& prefs)
{
    QMap<QString, QString> rows;
    for (const QString& key : prefs.keys()) {
        const auto row = prefs.storedRow(key);
        rows.insert(key, row ? row->type + QLatin1Char(':') + row->value : QString());
    }
    return rows;
}
} // namespace

class TestAnteprimaReprint : public QObject
{
    Q_OBJECT

private slots:
    void reprintReachesOnlyThePrinter()
    {
        TestDataRoot root;
        PortalSimHarness portal{root.secure()};
        portal.storeValidCredentials();
        portal.storeSecret(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport"));
        VirtualEscPosPrinter printer;
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        auto& prefs = root.prefs();
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        prefs.setString(QStringLiteral("paper_size"), QStringLiteral("80"));

        // A cash sale certified on the portal, then found and fetched as the
        // receipt list does before it opens the preview.
        const CartBucket bucket{{QStringLiteral("Caffè"), {1.20, 1.20}}, {QStringLiteral("Panino"), {4.50}},
            {QStringLiteral("Giornale"), {1.50}}, {QStringLiteral("Acqua minerale"), {0.99}}};
        const VatCodes codes{{QStringLiteral("Caffè"), QStringLiteral("10%")},
            {QStringLiteral("Panino"), QStringLiteral("22%")},
            {QStringLiteral("Giornale"), QStringLiteral("N2 Non soggette")},
            {QStringLiteral("Acqua minerale"), QStringLiteral("22%")}};
        const Json accepted
            = PortalSimHarness::wait(ReceiptService::sendDC(portal.client(), bucket, codes, QStringLiteral("PC"), {}));
        QCOMPARE(accepted.value("esito", false), true);
        const QString number = portal.sim().documents().last().numeroProgressivo;
        const Json found = PortalSimHarness::wait(ApiService::searchByNumber(portal.client(), number));
        const Json listed = found.at("elencoRisultati").at(0);
        const Json document = PortalSimHarness::wait(
            ReceiptService::getScontrino(portal.client(), QString::fromStdString(listed.at("idtrx"))));

        QVariantMap receipt;
        for (const char* key : {"idtrx", "numeroProgressivo", "data", "tipoOperazione"})
            receipt.insert(QString::fromLatin1(key), QString::fromStdString(listed.at(key).get<std::string>()));
        receipt.insert(QStringLiteral("ammontareComplessivo"), listed.at("ammontareComplessivo").get<double>());

        AppContext app(prefs, root.secure(), root.records());
        ContextEngine shown(app);
        const auto page = shown.create<AnteprimaViewModel>("AnteprimaViewModel");
        AnteprimaViewModel& vm = *page;
        vm.setReceipt(receipt);
        vm.setDocumentJson(QString::fromStdString(document.dump()));
        vm.setCompanyName(QStringLiteral("Bar Sport"));
        QCOMPARE(vm.paymentText(), QStringLiteral("Pagamento: Contanti"));

        const int requestsBefore = portal.sim().requests().size();
        const int documentsBefore = portal.sim().documents().size();
        const auto prefsBefore = preferenceRows(prefs);

        vm.print();
        QTRY_COMPARE(printer.jobs().size(), 1);
        const auto job = printer.decoded(0);
        QVERIFY2(job.problems.isEmpty(), qPrintable(job.problems.join(',')));
        const QStringList texts = job.texts();
        for (const QString& line : {QStringLiteral("Bar Sport"), QStringLiteral("di vendita o prestazione"),
                 QStringLiteral("Doc. N: ") + number, QStringLiteral("Caffè 1.20 EUR"),
                 QStringLiteral("Panino 4.50 EUR"), QStringLiteral("Acqua minerale 0.99 EUR"),
                 QStringLiteral("Giornale 1.50 EUR"), QStringLiteral("Totale: 9.39 EUR"),
                 QStringLiteral("Arr. DL N50-17 D +0.01 EUR"), QStringLiteral("importo pagato: 9.40 EUR"),
                 QStringLiteral("Pagamento: Contanti")})
            QVERIFY2(texts.contains(line), qPrintable(line + QStringLiteral(" missing from:\n") + texts.join('\n')));

        // A reprint is paper only: no request to the portal, no ledger entry.
        QCOMPARE(portal.sim().requests().size(), requestsBefore);
        QCOMPARE(portal.sim().documents().size(), documentsBefore);
        QCOMPARE(preferenceRows(prefs), prefsBefore);
        qunsetenv("LIRENZA_PRINTER_PORT");
    }
};

QTEST_MAIN(TestAnteprimaReprint)
#include "test_anteprima_reprint.moc"
