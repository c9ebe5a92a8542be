// Receipts found on the portal and voided there, against the portal
// simulator over TLS: the void reaches the portal once and the takings follow
// it once, also across a restart; the void document is printed on the
// virtual receipt printer on loopback.
#include "archive/receipt.h"
#include "archive/void_journal.h"
#include "archive/void_service.h"
#include "common/app_error.h"
#include "portal/receipt_service.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "support/portal_sim_harness.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

namespace
{
using Json = nlohmann::ordered_json;
const QByteArray documentsPath = "/ser/api/documenti/v1/doc/documenti/";

// Reads one takings record afresh from the store on each call. A key that was never written parses
// as {}, so empty() on the result means that nothing has been booked.
Json details(const char* key, PreferenceStore& store)
{
    return Json::parse(store.getString(QString::fromLatin1(key)).value_or("{}").toStdString());
}

// The amounts are sums of doubles, so exact equality would be too strict. The type is tested
// first: null or text gives false here, where get<double>() would throw.
bool near(const Json& value, double expected)
{
    return value.is_number() && qAbs(value.get<double>() - expected) < 1e-9;
}

// A shop with its own data folder and the portal; the sale context can be
// torn down and built again as a restart does.
struct Shop : TestShop {
    VirtualEscPosPrinter printer;

    // The store is handed on to TestShop; the full-disk test passes one that lives on its small
    // disk. The printer is a member, so it already has its port when this body runs.
    explicit Shop(PreferenceStore* own = nullptr)
        : TestShop(own)
    {
        // The variable belongs to the whole process, so each new Shop overwrites it. A test that
        // wants another port has to set it after building its Shop.
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        // Comes last, once the printer settings are stored.
        sale().recoverAtStart();
    }
    // Goes through sale() each time because a restart replaces the sale context. A reference or
    // signal spy taken before restart() must not be used after it.
    VoidService& voids() { return sale().voids(); }

    // The cash sale of 9.40: 1.20 and 1.20 at 10%, 4.50 and 0.99 at 22%,
    // 1.50 at N2; returns its progressive number.
    QString certifyCashSale()
    {
        // The prices add up to 1.20 + 1.20 + 4.50 + 1.50 + 0.99 = 9.39, the figure the later
        // checks expect on paper and in the cash takings.
        const CartBucket bucket{{QStringLiteral("Caffè"), {1.20, 1.20}}, {QStringLiteral("Panino"), {4.50}},
            {QStringLiteral("Giornale"), {1.50}}, {QStringLiteral("Acqua minerale"), {0.99}}};
        // Rates are tied to the lines by product name, so each name in the bucket needs its twin
        // here. The N2 text turns up in the takings under the shorter key "N2%".
        const VatCodes codes{{QStringLiteral("Caffè"), QStringLiteral("10%")},
            {QStringLiteral("Panino"), QStringLiteral("22%")},
            {QStringLiteral("Giornale"), QStringLiteral("N2 Non soggette")},
            {QStringLiteral("Acqua minerale"), QStringLiteral("22%")}};
        // The sale goes straight to the portal and not through the shop's own sale flow, so
        // nothing is printed and the takings stay empty. Whatever a test later finds there comes
        // from the void alone.
        const Json answer
            = PortalSimHarness::wait(ReceiptService::sendDC(portal.client(), bucket, codes, QStringLiteral("PC"), {}));
        // The QTest macros leave with a bare return, which a function returning QString cannot
        // use; qFatal ends the whole run instead.
        if (answer.value("esito", false) != true)
            qFatal("the sale was not certified: %s", answer.dump().c_str());
        return portal.sim().documents().last().numeroProgressivo;
    }

    // Asks the portal API directly and bypasses sale().archive(). That matters for the restart
    // tests, where a search through the archive is what sets off a new look at pending voids.
    QList<Receipt> findByNumber(const QString& number)
    {
        const Json answer = PortalSimHarness::wait(ApiService::searchByNumber(portal.client(), number));
        QList<Receipt> found;
        // An answer without the list gives an empty result, so callers check the size before they
        // use found[0].
        for (const auto& element : answer.value("elencoRisultati", Json::array()))
            found << Receipt::fromJson(element);
        return found;
    }

    // The void documents posted (a void carries the voided idtrx).
    int voidsPosted()
    {
        // Sales and voids are posted to the same path, so the body has to tell them apart.
        // Requests are counted as they arrived, whatever the answer was.
        int n = 0;
        for (const auto& r : portal.sim().requestsTo(documentsPath))
            if (r.method == "POST" && Json::parse(r.body.toStdString()).contains("idtrx"))
                ++n;
        return n;
    }
};

// The takings hold exactly the reversal of the 9.40 sale.
void verifyReversalOnce(PreferenceStore& store)
{
    // The sale itself was never booked here, so the reversal stands alone with negative sums: 10%
    // is -(1.20 + 1.20) = -2.40 and 22% is -(4.50 + 0.99) = -5.49. A second reversal would double
    // them, to -4.80 and -10.98. By default a failed check returns from this helper only, and the
    // calling test goes on.
    const Json vat = details("daily_vat_details", store);
    QCOMPARE(vat.size(), 3u);
    QVERIFY2(near(vat["10%"], -2.40), vat.dump().c_str());
    QVERIFY2(near(vat["22%"], -5.49), vat.dump().c_str());
    QVERIFY2(near(vat["N2%"], -1.50), vat.dump().c_str());
    const Json payments = details("daily_payment_details", store);
    QCOMPARE(payments.size(), 1u);
    QVERIFY2(near(payments["Contanti"], -9.39), payments.dump().c_str());
    // The journal entry has to go once the takings are written; one left behind could be worked
    // off again at the next start.
    QVERIFY(VoidJournal(store).isEmpty());
}
} // namespace

// Lets the enum travel as a test data column through addColumn and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(VoidService::Outcome)

class TestVoid : public QObject
{
    Q_OBJECT

private slots:
    void receiptReadsSearchElements_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("idtrx");
        QTest::addColumn<QString>("annulli"); // "-" when absent
        QTest::addColumn<double>("amount");
        QTest::newRow("full") << R"({"idtrx":"T1","numeroProgressivo":"0001-0002","data":"01/12/2026 10:00:00",
            "tipoOperazione":"V","annulli":"A","ammontareComplessivo":9.4})"
                              << false << "T1"
                              << "A" << 9.4;
        // Null and missing fields are both accepted: the text becomes empty, the amount 0.0, and
        // annulli stays without a value.
        QTest::newRow("absent and null") << R"({"idtrx":null,"annulli":null,"ammontareComplessivo":null})" << false
                                         << ""
                                         << "-" << 0.0;
        // Null is tolerated but a wrong type is not. In the two failing rows the remaining columns
        // are fillers, as the test returns before comparing them.
        QTest::newRow("number for a text") << R"({"idtrx":12})" << true << ""
                                           << "-" << 0.0;
        QTest::newRow("text for the amount") << R"({"ammontareComplessivo":"9.40"})" << true << ""
                                             << "-" << 0.0;
    }
    void receiptReadsSearchElements()
    {
        QFETCH(QString, element);
        QFETCH(bool, fails);
        QFETCH(QString, idtrx);
        QFETCH(QString, annulli);
        QFETCH(double, amount);
        const Json json = Json::parse(element.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(nlohmann::json::type_error, Receipt::fromJson(json));
            return;
        }
        const Receipt r = Receipt::fromJson(json);
        QCOMPARE(r.idtrx, idtrx);
        // The dash separates "no value" from an empty text, which a plain default of "" would
        // hide.
        QCOMPARE(r.annulli.value_or(QStringLiteral("-")), annulli);
        QCOMPARE(r.ammontareComplessivo, amount);
        QCOMPARE(r.isVoided(), annulli == QLatin1String("A"));
    }

    void answersAreJudged_data()
    {
        // The order of judgement shows in the rows: a boolean true in esito confirms; otherwise
        // the first entry of errori makes it a refusal with its description; with neither, the
        // outcome is Failed with one fixed text. The text "true" does not count as a confirmation.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<VoidService::Outcome>("outcome");
        QTest::addColumn<QString>("message");
        const QString unexpected = QStringLiteral("Errore durante annullamento: risposta inattesa del portale");
        QTest::newRow("accepted") << R"({"esito":true,"idtrx":"X","errori":[]})" << VoidService::Outcome::Confirmed
                                  << "";
        QTest::newRow("one error") << R"({"esito":false,"errori":[{"codice":"1","descrizione":"Rifiutato"}]})"
                                   << VoidService::Outcome::Refused << "Errore inviando lo scontrino! Rifiutato";
        // This row has no esito at all: an error entry is enough for a refusal, and only the first
        // description is shown.
        QTest::newRow("two errors: the first")
            << R"({"errori":[{"descrizione":"Primo"},{"descrizione":"Secondo"}]})" << VoidService::Outcome::Refused
            << "Errore inviando lo scontrino! Primo";
        QTest::newRow("neither") << R"({"esito":false,"errori":[]})" << VoidService::Outcome::Failed << unexpected;
        QTest::newRow("empty") << "{}" << VoidService::Outcome::Failed << unexpected;
        QTest::newRow("esito as text") << R"({"esito":"true"})" << VoidService::Outcome::Failed << unexpected;
        QTest::newRow("not an object") << "[true]" << VoidService::Outcome::Failed << unexpected;
    }
    void answersAreJudged()
    {
        QFETCH(QString, answer);
        QFETCH(VoidService::Outcome, outcome);
        QFETCH(QString, message);
        const auto result = VoidService::judgeAnswer(Json::parse(answer.toStdString()));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
    }

    void failureTextAfterLastColon()
    {
        // The text after the last colon is kept and trimmed, which drops both "Exception:"
        // prefixes and the double space.
        QCOMPARE(VoidService::failureMessage(QStringLiteral("Exception: Exception:  Scontrino non trovato ")),
            QStringLiteral("Scontrino non trovato"));
        // Without a colon the whole text is kept, trimmed at both ends.
        QCOMPARE(VoidService::failureMessage(QStringLiteral(" senza due punti ")), QStringLiteral("senza due punti"));
    }

    void cashSaleIsFoundVoidedAndReversed()
    {
        Shop shop;
        const QString number = shop.certifyCashSale();
        const auto found = shop.findByNumber(number);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].tipoOperazione, QStringLiteral("V"));
        QVERIFY(!found[0].annulli);
        // An empty refusal text means that the receipt may be voided.
        QVERIFY(VoidService::refusalFor(found[0]).isEmpty());

        // The spy has to be in place before the void starts, as signals sent earlier are not
        // recorded.
        QSignalSpy voided(&shop.voids(), &VoidService::voided);
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QCOMPARE(result.outcome, VoidService::Outcome::Confirmed);
        QCOMPARE(result.message, QString());
        QCOMPARE(voided.size(), 1);
        QCOMPARE(voided[0][0].toString(), found[0].idtrx);

        const auto& docs = shop.portal.sim().documents();
        QCOMPARE(docs.size(), 2);
        // The field annulli has two uses. On the voided sale it becomes "A"; on the new document
        // of type A it holds the number of the sale it cancels.
        QCOMPARE(docs[0].annulli, QStringLiteral("A"));
        QCOMPARE(docs[1].tipoOperazione, QStringLiteral("A"));
        QCOMPARE(docs[1].annulli, number);
        verifyReversalOnce(shop.prefs());

        // Found again, it shows as voided and is refused without a request.
        const auto again = shop.findByNumber(number);
        QCOMPARE(again.size(), 1);
        QVERIFY(again[0].isVoided());
        // Taken after the second search, so that the comparison below covers the refused void
        // alone. The refusal rests on the freshly found receipt, which now carries the "A".
        const auto requests = shop.portal.sim().requests().size();
        const auto second = PortalSimHarness::wait(shop.voids().voidReceipt(again[0]));
        QCOMPARE(second.outcome, VoidService::Outcome::Refused);
        QCOMPARE(second.message, QStringLiteral("Questo scontrino è già stato annullato."));
        QCOMPARE(shop.portal.sim().requests().size(), requests);
        verifyReversalOnce(shop.prefs());
    }

    // The customer gets the void's own document on paper: its number, the
    // voided one as reference, its lines and total.
    void confirmedVoidIsPrinted()
    {
        Shop shop;
        const QString number = shop.certifyCashSale();
        const auto found = shop.findByNumber(number);
        QSignalSpy failed(&shop.voids(), &VoidService::printFailed);
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QCOMPARE(result.outcome, VoidService::Outcome::Confirmed);
        // Printing may end after voidReceipt has given its result, so the job is waited for. The
        // sale printed nothing, which makes job 0 the void's document.
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        const QString voidNumber = shop.portal.sim().documents().last().numeroProgressivo;
        QVERIFY(voidNumber != number);
        const QStringList lines = shop.printer.decoded(0).texts();
        // QStringList::contains compares whole lines, so each expected text must be a complete
        // printed line and not just a part of one.
        for (const QString& expected : {QStringLiteral("di annullamento"), QStringLiteral("Doc. N: ") + voidNumber,
                 QStringLiteral("Rif.: ") + number, QStringLiteral("Totale: 9.39 EUR"),
                 QStringLiteral("Dettagli acquisto:"), QStringLiteral("Panino 4.50 EUR")})
            QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in ") + lines.join('|')));
        QVERIFY(!lines.contains(QStringLiteral("di vendita o prestazione")));
        QCOMPARE(failed.size(), 0);
    }

    // No printer to be reached: the void stands, the takings follow, and
    // the shop keeper is told the paper is missing.
    void unprintedVoidStandsAndSaysSo()
    {
        Shop shop;
        const QString number = shop.certifyCashSale();
        const auto found = shop.findByNumber(number);
        // A loopback port just freed: nothing listens there.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one; closing the probe then
        // leaves that port without a listener, and a connection to it is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 dead = probe.serverPort();
        probe.close();
        // Must follow the building of the Shop, whose constructor sets the same variable to the
        // working printer.
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(dead));
        QSignalSpy failed(&shop.voids(), &VoidService::printFailed);
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QCOMPARE(result.outcome, VoidService::Outcome::Confirmed);
        // The missing paper is reported by its own signal, apart from the result, which is still
        // Confirmed. It carries the idtrx first and the text for the shop keeper second.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), found[0].idtrx);
        QVERIFY2(failed[0][1].toString().startsWith(QStringLiteral("Annullamento eseguito, stampa non riuscita")),
            qPrintable(failed[0][1].toString()));
        QCOMPARE(shop.printer.jobs().size(), 0);
        verifyReversalOnce(shop.prefs());
    }

    // Receipts that cannot be voided are refused before anything is sent.
    void voidedOrVoidReceiptIsRefused_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("annulli");
        QTest::addColumn<QString>("message");
        QTest::newRow("already voided") << "V"
                                        << "A"
                                        << "Questo scontrino è già stato annullato.";
        // Here annulli holds a number and not "A", so the type of the document has to decide. The
        // two cases get different messages.
        QTest::newRow("a void") << "A"
                                << "0001-0002"
                                << "Questo documento è un annullamento: non può essere annullato.";
    }
    void voidedOrVoidReceiptIsRefused()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, annulli);
        QFETCH(QString, message);
        Shop shop;
        // Built by hand and unknown to the portal. No sale is certified in this shop either, so
        // the request list has to be wholly empty at the end, not merely unchanged.
        Receipt receipt;
        receipt.idtrx = QStringLiteral("T1");
        receipt.tipoOperazione = tipo;
        receipt.annulli = annulli;
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(receipt));
        QCOMPARE(result.outcome, VoidService::Outcome::Refused);
        QCOMPARE(result.message, message);
        QVERIFY(shop.portal.sim().requests().isEmpty());
        QVERIFY(details("daily_payment_details", shop.prefs()).empty());
    }

    // A void that does not go through changes nothing here: no reversal,
    // no journal entry left, one message.
    void voidNotConfirmedChangesNothing_data()
    {
        QTest::addColumn<bool>("voidedElsewhere");
        QTest::addColumn<VoidService::Outcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("voidsHeld");
        // voidsHeld counts the void documents the portal ends up with. In this row the one held is
        // the void made elsewhere, not one from the call under test.
        QTest::newRow("refused with one error")
            << true << VoidService::Outcome::Refused << "Errore inviando lo scontrino! Documento gia' annullato" << 1;
        QTest::newRow("status 500") << false << VoidService::Outcome::Failed
                                    << "Errore durante annullamento: Scontrino non trovato" << 0;
    }
    void voidNotConfirmedChangesNothing()
    {
        QFETCH(bool, voidedElsewhere);
        QFETCH(VoidService::Outcome, outcome);
        QFETCH(QString, message);
        QFETCH(int, voidsHeld);
        Shop shop;
        const auto found = shop.findByNumber(shop.certifyCashSale());
        QCOMPARE(found.size(), 1);
        if (voidedElsewhere) {
            // The list is stale: the document was voided since it was found.
            const Json document
                = PortalSimHarness::wait(ReceiptService::getScontrino(shop.portal.client(), found[0].idtrx));
            // Calls the portal service directly, past the journal and the takings, as another till
            // would. The portal then holds a void while this shop has booked nothing.
            const Json answer = PortalSimHarness::wait(ReceiptService::annullaDC(shop.portal.client(), document));
            QCOMPARE(answer.value("esito", false), true);
        } else {
            auto& sim = shop.portal.sim();
            // The fault is armed only when the void's POST arrives, so the requests before it are
            // answered as usual. The connection is made after the sale was certified, because that
            // sale is posted to the same path and would set off the fault too early.
            QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
                [&sim](const QByteArray& method, const QByteArray& path) {
                    if (method == "POST" && path == documentsPath)
                        sim.faults().serviceStatus = 500;
                });
        }
        QSignalSpy voided(&shop.voids(), &VoidService::voided);
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
        QCOMPARE(voided.size(), 0);
        // The running mark has to be cleared on failure too, or this receipt would stay blocked
        // for a later attempt.
        QVERIFY(!shop.voids().isVoiding(found[0].idtrx));
        int held = 0;
        // The comparison adds 1 for each document of type A and 0 for the others.
        for (const auto& d : shop.portal.sim().documents())
            held += d.tipoOperazione == QLatin1String("A");
        QCOMPARE(held, voidsHeld);
        QVERIFY(details("daily_payment_details", shop.prefs()).empty());
        QVERIFY(details("daily_vat_details", shop.prefs()).empty());
        QVERIFY(VoidJournal(shop.prefs()).isEmpty());
    }

    // Asked twice while the first runs: one void goes to the portal, the
    // takings follow once.
    void secondRequestWhileRunningSendsNothing()
    {
        Shop shop;
        const auto found = shop.findByNumber(shop.certifyCashSale());
        QCOMPARE(found.size(), 1);
        QSignalSpy running(&shop.voids(), &VoidService::runningChanged);
        bool firstDone = false;
        std::optional<VoidService::Result> first;
        std::exception_ptr error;
        // Starts the void without waiting for its end. The task writes into first, error and
        // firstDone, so these are declared before the runner and outlive it.
        auto runner = testsupport::captureTask(shop.voids().voidReceipt(found[0]), &first, &error, &firstDone);
        // Holds before the event loop has run again: the receipt is marked as running at once,
        // which leaves no gap for a second request.
        QVERIFY(shop.voids().isVoiding(found[0].idtrx));
        const auto second = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QCOMPARE(second.outcome, VoidService::Outcome::AlreadyRunning);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 60000);
        QVERIFY(!error);
        QCOMPARE(first->outcome, VoidService::Outcome::Confirmed);
        // One change when the void starts and one when it ends; the second request, turned away,
        // adds none.
        QCOMPARE(running.size(), 2);
        QCOMPARE(shop.voidsPosted(), 1);
        verifyReversalOnce(shop.prefs());
    }

    // The portal accepted the void and the application died before the
    // ledger: the next start reverses it once and sends nothing more.
    void acceptedVoidIsReversedOnceAtStart()
    {
        Shop shop;
        const auto found = shop.findByNumber(shop.certifyCashSale());
        QCOMPARE(found.size(), 1);
        const QString idtrx = found[0].idtrx;
        const Json document = PortalSimHarness::wait(ReceiptService::getScontrino(shop.portal.client(), idtrx));
        // A journal over the same preferences as the service's. Entries live in the store and not
        // in the object, so what is written here is what the next start finds.
        VoidJournal journal(shop.prefs());
        // The order is that of a real void: the entry is made before the portal is asked and
        // marked accepted after its answer. The entry takes the document along with the id.
        journal.begin(idtrx, document);
        const Json answer = PortalSimHarness::wait(ReceiptService::annullaDC(shop.portal.client(), document));
        QCOMPARE(answer.value("esito", false), true);
        journal.markAccepted(idtrx);
        QCOMPARE(journal.entry(idtrx)->stage, QStringLiteral("accepted"));
        // Shows that the takings are still untouched, so the reversal found below can only come
        // from the restart.
        QVERIFY(details("daily_vat_details", shop.prefs()).empty());

        shop.restart();
        // Checked without waiting: an accepted void is reversed within the start-up itself, unlike
        // one still in stage "posting", which needs the portal first.
        verifyReversalOnce(shop.prefs());
        // A second start finds no entry and must leave the sums as they are.
        shop.restart();
        verifyReversalOnce(shop.prefs());
        QCOMPARE(shop.voidsPosted(), 1);
    }

    // The application ended after sending a void and before its answer: the
    // next start asks the portal before deciding, and never decides from
    // silence.
    void postingVoidIsLookedForOnThePortal_data()
    {
        // sent tells whether the portal really got the void before the restart; portalDownFirst
        // makes the first look after the restart fail at login.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("portalDownFirst");
        QTest::newRow("went through") << true << false;
        QTest::newRow("never reached the portal") << false << false;
        QTest::newRow("portal unreachable, then went through") << true << true;
    }
    void postingVoidIsLookedForOnThePortal()
    {
        QFETCH(bool, sent);
        QFETCH(bool, portalDownFirst);
        Shop shop;
        const auto found = shop.findByNumber(shop.certifyCashSale());
        QCOMPARE(found.size(), 1);
        const QString idtrx = found[0].idtrx;
        const Json document = PortalSimHarness::wait(ReceiptService::getScontrino(shop.portal.client(), idtrx));
        VoidJournal journal(shop.prefs());
        // Leaves the entry in stage "posting" in all three rows. From the journal alone the next
        // start cannot tell whether the void was sent.
        journal.begin(idtrx, document);
        if (sent)
            QCOMPARE(
                PortalSimHarness::wait(ReceiptService::annullaDC(shop.portal.client(), document)).value("esito", false),
                true);
        // Set before the restart so that the first reconciliation already meets it.
        shop.portal.sim().faults().refuseLogin = portalDownFirst;

        shop.restart();
        if (portalDownFirst) {
            // The reconciliation starts after the start-up; wait for its end.
            QSignalSpy running(&shop.voids(), &VoidService::runningChanged);
            // Two changes are the start and the end of the reconciliation. The spy is made after
            // the restart because it watches the new service.
            QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 60000);
            // No answer decides nothing: the entry keeps its stage and the takings stay empty. The
            // journal object from before the restart still works, as the preferences outlive the
            // sale context.
            QCOMPARE(journal.entry(idtrx)->stage, QStringLiteral("posting"));
            QVERIFY(details("daily_vat_details", shop.prefs()).empty());
            // Meanwhile the same receipt is not voided again.
            const auto again = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
            // Refused and not AlreadyRunning: the reconciliation has ended, and it is the pending
            // entry that blocks the receipt.
            QCOMPARE(again.outcome, VoidService::Outcome::Refused);
            // The next search asks again.
            shop.portal.sim().faults().refuseLogin = false;
            // Has to go through the archive; findByNumber would reach the portal without waking
            // the reconciliation.
            PortalSimHarness::wait(shop.sale().archive().searchByNumber(found[0].numeroProgressivo));
        }
        // The journal empties either way: a void found on the portal is reversed in the takings,
        // one not found is dropped with nothing booked.
        QTRY_VERIFY_WITH_TIMEOUT(journal.isEmpty(), 60000);
        if (sent) {
            verifyReversalOnce(shop.prefs());
            shop.restart();
            verifyReversalOnce(shop.prefs());
        } else {
            QVERIFY(details("daily_vat_details", shop.prefs()).empty());
            QVERIFY(details("daily_payment_details", shop.prefs()).empty());
        }
        // In the sent rows the one POST is the test's own, made before the restart. In the other
        // row the count stays 0: a void that did not arrive is not sent by the restart.
        QCOMPARE(shop.voidsPosted(), sent ? 1 : 0);
    }

    // The disk fills up as the portal takes the void (a real 512 KiB tmpfs):
    // the void stands, and once space is freed the reversal is written, once.
    void reversalOnFullDiskIsWrittenLater()
    {
        // The order of these objects matters: they are destroyed in reverse, so the shop goes
        // first, then the store closes its database, and only then does the disk go.
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        PreferenceStore store(disk.filePath(QStringLiteral("prefs.sqlite")));
        Shop shop(&store);
        const auto found = shop.findByNumber(shop.certifyCashSale());
        QCOMPARE(found.size(), 1);
        bool filled = false;
        auto& sim = shop.portal.sim();
        QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
            [&](const QByteArray& method, const QByteArray& path) {
                // Fills the disk at the POST, when the sale is certified and the portal is about
                // to take the void, so the writes that follow the answer meet a full disk. The
                // flag stops a second fill once one has worked.
                if (method == "POST" && path == documentsPath && !filled)
                    filled = disk.fill();
            });
        const auto result = PortalSimHarness::wait(shop.voids().voidReceipt(found[0]));
        QVERIFY(filled);
        // A failed write to the takings does not change the outcome, as the portal has already
        // accepted the void.
        QCOMPARE(result.outcome, VoidService::Outcome::Confirmed);
        QVERIFY(details("daily_vat_details", store).empty());
        // Voiding it again meanwhile sends nothing.
        QCOMPARE(
            PortalSimHarness::wait(shop.voids().voidReceipt(found[0])).outcome, VoidService::Outcome::AlreadyRunning);

        QVERIFY(disk.free());
        // No restart here: the running service tries the write again by itself once there is
        // space.
        QTRY_VERIFY_WITH_TIMEOUT(VoidJournal(store).isEmpty(), 30000);
        verifyReversalOnce(store);
        QCOMPARE(shop.voidsPosted(), 1);
        shop.restart();
        verifyReversalOnce(store);
    }

    void emptyDocumentIsNotReversed()
    {
        // Calls the ledger directly, without a portal or a void service.
        TestDataRoot root;
        TransactionService ledger(root.prefs());
        // Written out as try and catch because the message is checked too. QFAIL returns from the
        // test, so the last check runs only after the expected error.
        try {
            ledger.undoReceipt(Json::object());
            QFAIL("an empty document was reversed");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Scontrino non trovato"));
        }
        // The refusal must come before anything is booked.
        QVERIFY(details("daily_payment_details", root.prefs()).empty());
    }
};

QTEST_GUILESS_MAIN(TestVoid)
#include "test_void.moc"
