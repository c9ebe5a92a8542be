// The archive page's view-model against the portal simulator over TLS: the
// searches, their messages, the results that outlive the page, and the void
// seen from the lists.
#include "archive/scontrini_view_model.h"
#include "portal/receipt_service.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "support/context_engine.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QDate>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

namespace
{
using Json = nlohmann::ordered_json;
const QByteArray documentsPath = "/ser/api/documenti/v1/doc/documenti/";

// A shop with its own data folder, the portal, its sale context and a QML
// engine showing it, where the page's view-model is made as the page does.
struct Shop : TestShop {
    ContextEngine shown{context()};

    std::unique_ptr<ScontriniViewModel> page() { return shown.create<ScontriniViewModel>("ScontriniViewModel"); }

    // A cash sale certified on the portal; returns its progressive number.
    QString certifySale(double price = 4.50)
    {
        const CartBucket bucket{{QStringLiteral("Panino"), {price}}};
        const VatCodes codes{{QStringLiteral("Panino"), QStringLiteral("22%")}};
        const Json answer
            = PortalSimHarness::wait(ReceiptService::sendDC(portal.client(), bucket, codes, QStringLiteral("PC"), {}));
        if (answer.value("esito", false) != true)
            qFatal("the sale was not certified: %s", answer.dump().c_str());
        return portal.sim().documents().last().numeroProgressivo;
    }

    int voidsPosted()
    {
        int n = 0;
        for (const auto& r : portal.sim().requestsTo(documentsPath))
            n += r.method == "POST" && Json::parse(r.body.toStdString()).contains("idtrx");
        return n;
    }
};

void setToday(ScontriniViewModel& vm)
{
    const QDate today = QDate::currentDate();
    vm.setDate(true, today.year(), today.month(), today.day());
    vm.setDate(false, today.year(), today.month(), today.day());
}

// Waits for the next message of the page and hands it back.
QString nextMessage(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(60000))
        return QStringLiteral("<no message>");
    return spy.takeFirst().at(0).toString();
}

void waitIdle(ScontriniViewModel& vm)
{
    QTRY_VERIFY_WITH_TIMEOUT(!vm.rangeBusy() && !vm.numberBusy(), 60000);
}

// Today's receipts in the date-range tab, and one number in the number tab.
void searchBothTabs(ScontriniViewModel& vm, const QString& number)
{
    setToday(vm);
    vm.searchReceipts();
    waitIdle(vm);
    vm.searchByNumber(number);
    waitIdle(vm);
}
} // namespace

class TestScontriniViewModel : public QObject
{
    Q_OBJECT

private slots:
    // Missing input is answered at once and nothing reaches the portal.
    void missingInputSendsNothing_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("end");
        QTest::addColumn<QString>("number"); // "-": a date-range search
        QTest::addColumn<QString>("message");
        QTest::newRow("no dates") << false << false << "-"
                                  << "Seleziona entrambe le date";
        QTest::newRow("only the start") << true << false << "-"
                                        << "Seleziona entrambe le date";
        QTest::newRow("only the end") << false << true << "-"
                                      << "Seleziona entrambe le date";
        QTest::newRow("blank number") << false << false << "   "
                                      << "Inserisci il numero del documento";
        QTest::newRow("empty number") << false << false << ""
                                      << "Inserisci il numero del documento";
    }
    void missingInputSendsNothing()
    {
        QFETCH(bool, start);
        QFETCH(bool, end);
        QFETCH(QString, number);
        QFETCH(QString, message);
        Shop shop;
        auto vm = shop.page();
        QCOMPARE(vm->startLabel(), QStringLiteral("Data Inizio"));
        QCOMPARE(vm->endLabel(), QStringLiteral("Data Fine"));
        if (start)
            vm->setDate(true, 2026, 12, 1);
        if (end)
            vm->setDate(false, 2026, 12, 15);
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        if (number == QLatin1String("-"))
            vm->searchReceipts();
        else
            vm->searchByNumber(number);
        QCOMPARE(nextMessage(messages), message);
        QVERIFY(!vm->rangeBusy() && !vm->numberBusy());
        QVERIFY(shop.portal.sim().requests().isEmpty());
    }

    // A range that cannot hold receipts is explained, and nothing is sent.
    void impossibleRangeSendsNothing_data()
    {
        QTest::addColumn<int>("start"); // days from today
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("start after end") << -2 << -5 << "La data di inizio è successiva alla data di fine";
        QTest::newRow("start in the future") << 1 << 3 << "La data di inizio è nel futuro: scegli una data fino a oggi";
        QTest::newRow("end in the future") << 0 << 1 << "La data di fine è nel futuro: scegli una data fino a oggi";
    }
    void impossibleRangeSendsNothing()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, message);
        Shop shop;
        auto vm = shop.page();
        const QDate today = QDate::currentDate();
        const QDate from = today.addDays(start);
        const QDate to = today.addDays(end);
        vm->setDate(true, from.year(), from.month(), from.day());
        vm->setDate(false, to.year(), to.month(), to.day());
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        vm->searchReceipts();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), message);
        QCOMPARE(messages[0][1].toBool(), false);
        QVERIFY(!vm->rangeBusy());
        QVERIFY(shop.portal.sim().requests().isEmpty());
    }

    // The last digits of a number find the document: completed from the
    // series of the latest document, whatever zeros are typed.
    void lastDigitsAreCompleted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("document"); // index among the portal's documents; -1: none found
        QTest::newRow("one digit") << "4" << 3;
        QTest::newRow("padded") << "0004" << 3;
        QTest::newRow("partly padded") << "02" << 1;
        QTest::newRow("extra zeros") << "000001" << 0;
        QTest::newRow("beyond the last") << "9" << -1;
    }
    void lastDigitsAreCompleted()
    {
        QFETCH(QString, typed);
        QFETCH(int, document);
        Shop shop;
        for (int i = 0; i < 5; ++i)
            shop.certifySale(1.0 + i);
        auto vm = shop.page();
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        vm->searchByNumber(typed);
        QTRY_VERIFY_WITH_TIMEOUT(vm->numberBusy(), 5000);
        waitIdle(*vm);
        if (document < 0) {
            QCOMPARE(nextMessage(messages), QStringLiteral("Nessun scontrino trovato."));
            QCOMPARE(vm->numberModel()->count(), 0);
            return;
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(0).toString()));
        QCOMPARE(vm->numberModel()->count(), 1);
        const auto& stored = shop.portal.sim().documents().at(document);
        QCOMPARE(
            vm->numberModel()->receipt(stored.idtrx).value("numeroProgressivo").toString(), stored.numeroProgressivo);
    }

    // Digits with no recent document to take the series from: said so, and
    // no number search is sent.
    void lastDigitsWithoutSeriesAreExplained()
    {
        Shop shop;
        auto vm = shop.page();
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        vm->searchByNumber(QStringLiteral("4"));
        QCOMPARE(nextMessage(messages),
            QStringLiteral(
                "Nessuno scontrino nell'ultimo mese da cui completare il numero: inserisci il numero completo"));
        waitIdle(*vm);
        for (const auto& r : shop.portal.sim().requests())
            QVERIFY2(r.queryValue(QStringLiteral("numeroProgressivo")).isEmpty(), r.query.constData());
    }

    // Results and dates belong to the application: a page made anew shows
    // them, and a failed search leaves them as they were.
    void resultsSurviveLeavingAndFailures()
    {
        Shop shop;
        const QString first = shop.certifySale(4.50);
        shop.certifySale(1.20);
        {
            auto vm = shop.page();
            setToday(*vm);
            QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
            vm->searchReceipts();
            QTRY_VERIFY_WITH_TIMEOUT(vm->rangeBusy(), 5000);
            waitIdle(*vm);
            QCOMPARE(vm->rangeModel()->count(), 2);
            vm->searchByNumber(QStringLiteral(" %1 ").arg(first));
            waitIdle(*vm);
            QCOMPARE(vm->numberModel()->count(), 1);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(0).toString()));
        }
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        auto vm = shop.page();
        QCOMPARE(vm->startLabel(), today);
        QCOMPARE(vm->endLabel(), today);
        QCOMPARE(vm->rangeModel()->count(), 2);
        QCOMPARE(vm->numberModel()->count(), 1);
        const QVariantMap row = vm->numberModel()->receipt(shop.portal.sim().documents().first().idtrx);
        QCOMPARE(row.value("numeroProgressivo").toString(), first);
        QCOMPARE(row.value("ammontareComplessivo").toDouble(), 4.50);
        QVERIFY(!row.contains("annulli"));

        // Failures of every kind keep the previous lists.
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        shop.portal.sim().faults().refuseLogin = true;
        vm->searchReceipts();
        QCOMPARE(nextMessage(messages),
            QStringLiteral("Errore: Non e' stato possibile connettersi al cassetto fiscale. Controllare le "
                           "credenziali e riprovare."));
        vm->searchByNumber(first);
        const QString numberFailure = nextMessage(messages);
        QVERIFY2(
            numberFailure.startsWith(QStringLiteral("Errore durante la ricerca: Exception: Exception: Exception: ")),
            qPrintable(numberFailure));
        waitIdle(*vm);
        QCOMPARE(vm->rangeModel()->count(), 2);
        QCOMPARE(vm->numberModel()->count(), 1);

        shop.portal.sim().faults().refuseLogin = false;
        vm->setDate(true, 2026, 1, 1);
        vm->setDate(false, 2026, 3, 1);
        vm->searchReceipts();
        QCOMPARE(nextMessage(messages),
            QStringLiteral("Errore: L'intervallo temporale di ricerca non deve superare i 31 giorni."));
        waitIdle(*vm);
        QCOMPARE(vm->rangeModel()->count(), 2);
    }

    // A number the portal does not know empties the number list.
    void numberNotFoundClearsTheList()
    {
        Shop shop;
        const QString number = shop.certifySale();
        auto vm = shop.page();
        vm->searchByNumber(number);
        waitIdle(*vm);
        QCOMPARE(vm->numberModel()->count(), 1);
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        vm->searchByNumber(QStringLiteral("9999-9999"));
        QCOMPARE(nextMessage(messages), QStringLiteral("Nessun scontrino trovato."));
        waitIdle(*vm);
        QCOMPARE(vm->numberModel()->count(), 0);
    }

    // A void that does not go through changes no list: the receipt stays in
    // both tabs, with one message.
    void voidNotConfirmedKeepsTheReceipt_data()
    {
        QTest::addColumn<bool>("status500");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with one error") << false << "Errore inviando lo scontrino! Documento gia' annullato";
        QTest::newRow("status 500") << true << "Errore durante annullamento: Scontrino non trovato";
    }
    void voidNotConfirmedKeepsTheReceipt()
    {
        QFETCH(bool, status500);
        QFETCH(QString, message);
        Shop shop;
        const QString number = shop.certifySale();
        auto vm = shop.page();
        searchBothTabs(*vm, number);
        const QString idtrx = shop.portal.sim().documents().first().idtrx;
        auto& sim = shop.portal.sim();
        if (status500) {
            QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
                [&sim](const QByteArray& method, const QByteArray& path) {
                    if (method == "POST" && path == documentsPath)
                        sim.faults().serviceStatus = 500;
                });
        } else {
            // Voided elsewhere since it was found: the portal refuses it.
            const Json document = PortalSimHarness::wait(ReceiptService::getScontrino(shop.portal.client(), idtrx));
            QCOMPARE(
                PortalSimHarness::wait(ReceiptService::annullaDC(shop.portal.client(), document)).value("esito", false),
                true);
        }
        QCOMPARE(vm->voidRefusal(idtrx, QStringLiteral("V"), false), QString());
        QSignalSpy messages(vm.get(), &ScontriniViewModel::message);
        QSignalSpy finished(vm.get(), &ScontriniViewModel::voidFinished);
        vm->voidReceipt(idtrx);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toString(), idtrx);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), message);
        QCOMPARE(vm->rangeModel()->count(), 1);
        QCOMPARE(vm->numberModel()->count(), 1);
        QCOMPARE(vm->rangeModel()->data(vm->rangeModel()->index(0), ReceiptListModel::StatusTextRole).toString(),
            QStringLiteral("Vendita"));
        QVERIFY(shop.prefs().getString(QStringLiteral("daily_payment_details")).value_or("{}") == QStringLiteral("{}"));
    }

    // A confirmed void takes the receipt out of the date-range results and
    // shows it voided among the number results; a second swipe is refused
    // without a request.
    void confirmedVoidLeavesTheRangeList()
    {
        Shop shop;
        const QString number = shop.certifySale();
        shop.certifySale(1.20);
        auto vm = shop.page();
        searchBothTabs(*vm, number);
        QCOMPARE(vm->rangeModel()->count(), 2);
        const QString idtrx = shop.portal.sim().documents().first().idtrx;
        QSignalSpy finished(vm.get(), &ScontriniViewModel::voidFinished);
        vm->voidReceipt(idtrx);
        // While it runs, the same receipt cannot be voided again.
        QCOMPARE(vm->voidRefusal(idtrx, QStringLiteral("V"), false), QStringLiteral("Annullamento già in corso"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QCOMPARE(vm->rangeModel()->count(), 1);
        QVERIFY(vm->rangeModel()->receipt(idtrx).isEmpty());
        QCOMPARE(vm->numberModel()->count(), 1);
        const QModelIndex row = vm->numberModel()->index(0);
        QCOMPARE(
            vm->numberModel()->data(row, ReceiptListModel::StatusTextRole).toString(), QStringLiteral("Annullato"));
        QVERIFY(vm->numberModel()->data(row, ReceiptListModel::VoidedRole).toBool());
        QCOMPARE(vm->voidRefusal(idtrx, QStringLiteral("V"), true),
            QStringLiteral("Questo scontrino è già stato annullato."));
        // The refusal stands even if the row is asked directly: nothing more is sent.
        vm->voidReceipt(idtrx);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
        QCOMPARE(finished.at(1).at(1).toBool(), false);
        QCOMPARE(shop.voidsPosted(), 1);
    }

    // The preview gets the receipt, the whole document and the company name.
    void previewCarriesTheDocument()
    {
        Shop shop;
        shop.portal.storeSecret(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Centrale"));
        const QString number = shop.certifySale();
        auto vm = shop.page();
        vm->searchByNumber(number);
        waitIdle(*vm);
        const QString idtrx = shop.portal.sim().documents().first().idtrx;
        QSignalSpy ready(vm.get(), &ScontriniViewModel::previewReady);
        vm->openPreview(idtrx);
        QVERIFY(ready.wait(60000));
        const QVariantMap receipt = ready.at(0).at(0).toMap();
        QCOMPARE(receipt.value("idtrx").toString(), idtrx);
        QCOMPARE(receipt.value("numeroProgressivo").toString(), number);
        QCOMPARE(receipt.value("tipoOperazione").toString(), QStringLiteral("V"));
        const Json document = Json::parse(ready.at(0).at(1).toString().toStdString());
        QCOMPARE(QString::fromStdString(document.value("idtrx", std::string())), idtrx);
        QVERIFY(document.contains("documentoCommerciale"));
        QCOMPARE(ready.at(0).at(2).toString(), QStringLiteral("Bar Centrale"));
    }
};

QTEST_MAIN(TestScontriniViewModel)
#include "test_scontrini_view_model.moc"
