// The invoice page's view-models against the portal simulator over TLS: the
// two searches with their messages and orders, the previews of issued and
// received files (lots, signed files), and the transmitted invoices with
// their states, refresh and delete.
#include "invoice_area.h"
#include "invoices/fatture_sync.h"
#include "invoices/fatture_trasmesse_view_model.h"
#include "invoices/fatture_view_model.h"
#include "invoices/invoice_journal.h"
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
const QByteArray monitoringPath = "/ser/api/monitoraggio/v1/monitoraggio/fatture/";
const QString storeKey = QStringLiteral("fatture_trasmesse");

// A shop with its own data folder, the portal, its sale context and a QML
// engine showing it, where the view-models are made as the page makes them.
struct Shop : TestShop {
    ContextEngine shown{context()};

    Shop() { portal.storeSecret(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport")); }

    PortalSim::InvoiceArea& invoices() { return portal.sim().invoices(); }
    template <typename T> std::unique_ptr<T> make(const char* type) { return shown.create<T>(type); }
    std::unique_ptr<FattureViewModel> page() { return make<FattureViewModel>("FattureViewModel"); }
    std::unique_ptr<FattureTrasmesseViewModel> trasmesse()
    {
        return make<FattureTrasmesseViewModel>("FattureTrasmesseViewModel");
    }

    QString file(
        const QString& sample = QStringLiteral("IT01234567890_FPR01.xml"), int bodies = 1, bool signedFile = false)
    {
        QString problem;
        const QByteArray xml = invoices().makeFile({sample, bodies, signedFile}, &problem);
        if (!problem.isEmpty())
            qFatal("%s", qPrintable(problem));
        return QString::fromUtf8(xml);
    }
};

Fattura trasmessa(const QString& id, const QString& data, const QString& stato = QStringLiteral("In elaborazione"))
{
    Fattura f;
    f.idFattura = id;
    f.numeroFattura = id;
    f.dataFattura = data;
    f.denominazioneEmittente = QStringLiteral("Bar Sport");
    f.denominazioneCliente = QStringLiteral("Cliente ") + id;
    f.imponibile = QStringLiteral("10.00");
    f.imposta = QStringLiteral("2.20");
    f.stato = stato;
    return f;
}

void setToday(FattureViewModel& vm, int tab)
{
    const QDate today = QDate::currentDate();
    vm.setDate(tab, true, today.year(), today.month(), today.day());
    vm.setDate(tab, false, today.year(), today.month(), today.day());
}

QString nextMessage(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(60000))
        return QStringLiteral("<no message>");
    return spy.takeFirst().at(0).toString();
}

void waitIdle(FattureViewModel& vm)
{
    QTRY_VERIFY_WITH_TIMEOUT(!vm.ricevuteBusy() && !vm.emesseBusy() && !vm.previewBusy(), 60000);
}

QStringList column(const FatturaListModel& model, int role)
{
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.data(model.index(i), role).toString();
    return out;
}

// The preview's rows as "kind:label=value", body by body.
QStringList rowsOf(const AnteprimaFatturaModel& model, const QString& kind)
{
    QStringList out;
    for (int i = 0; i < model.count(); ++i) {
        const QModelIndex at = model.index(i);
        if (model.data(at, AnteprimaFatturaModel::KindRole).toString() != kind)
            continue;
        out << model.data(at, AnteprimaFatturaModel::BodyRole).toString() + QLatin1Char(':')
                + model.data(at, AnteprimaFatturaModel::LabelRole).toString() + QLatin1Char('=')
                + model.data(at, AnteprimaFatturaModel::ValueRole).toString();
    }
    return out;
}

QStringList states(const FatturaListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.data(model.index(i), FatturaListModel::IdFatturaRole).toString() + QLatin1Char('=')
                + model.data(model.index(i), FatturaListModel::StatoRole).toString();
    return out;
}
} // namespace

class TestFattureViewModel : public QObject
{
    Q_OBJECT

private slots:
    // Missing dates are answered at once, on either tab, and nothing
    // reaches the portal.
    void missingDatesSendNothing_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("end");
        QTest::newRow("received, none") << 0 << false << false;
        QTest::newRow("received, only start") << 0 << true << false;
        QTest::newRow("issued, only start") << 1 << true << false;
        QTest::newRow("issued, only end") << 1 << false << true;
    }
    void missingDatesSendNothing()
    {
        QFETCH(int, tab);
        QFETCH(bool, start);
        QFETCH(bool, end);
        Shop shop;
        auto vm = shop.page();
        QCOMPARE(vm->ricevuteStartLabel(), QStringLiteral("Data Inizio"));
        QCOMPARE(vm->emesseEndLabel(), QStringLiteral("Data Fine"));
        if (start)
            vm->setDate(tab, true, 2026, 12, 1);
        if (end)
            vm->setDate(tab, false, 2026, 12, 15);
        QSignalSpy messages(vm.get(), &FattureViewModel::message);
        tab == 0 ? vm->searchRicevute() : vm->searchEmesse();
        QCOMPARE(nextMessage(messages), QStringLiteral("Seleziona entrambe le date"));
        QVERIFY(!vm->ricevuteBusy() && !vm->emesseBusy());
        QVERIFY(shop.portal.sim().requests().isEmpty());
    }

    // Issued invoices by number as numbers; the portal's listing drops the
    // transmitted invoices it now knows; received ones newest first. The
    // results and the dates outlive the page.
    void searchesOrderAndOutliveThePage()
    {
        Shop shop;
        const QDate today = QDate::currentDate();
        QString ten;
        for (const char* numero : {"10", "9", "11"}) {
            const QString id = shop.invoices().seedIssued(QString::fromLatin1(numero), today, {});
            if (QLatin1String(numero) == QLatin1String("10"))
                ten = id;
        }
        shop.invoices().seedReceived(3, today.addDays(-2));
        // Transmitted "10" is now among the issued; "12" is not yet.
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("10"), today.toString(Qt::ISODate))));
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("12"), today.toString(Qt::ISODate))));
        {
            auto vm = shop.page();
            QSignalSpy messages(vm.get(), &FattureViewModel::message);
            setToday(*vm, 1);
            vm->setDate(0, true, today.addDays(-2).year(), today.addDays(-2).month(), today.addDays(-2).day());
            vm->setDate(0, false, today.year(), today.month(), today.day());
            vm->searchEmesse();
            vm->searchRicevute();
            QTRY_VERIFY_WITH_TIMEOUT(vm->emesseBusy() || vm->ricevuteBusy(), 5000);
            waitIdle(*vm);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(0).toString()));
            QCOMPARE(column(*vm->emesseModel(), FatturaListModel::NumeroRole), (QStringList{"11", "10", "9"}));
            QCOMPARE(column(*vm->emesseModel(), FatturaListModel::TitoloRole).at(1), QStringLiteral("Cliente 10"));
            const QString d0 = today.toString(Qt::ISODate);
            QCOMPARE(column(*vm->ricevuteModel(), FatturaListModel::DataRole),
                (QStringList{d0, today.addDays(-1).toString(Qt::ISODate), today.addDays(-2).toString(Qt::ISODate)}));
            QCOMPARE(column(*vm->ricevuteModel(), FatturaListModel::TitoloRole).at(0).isEmpty(), false);
        }
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).size(), 1);
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).at(0).idFattura, QStringLiteral("12"));

        auto vm = shop.page();
        QCOMPARE(vm->emesseStartLabel(), today.toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(vm->ricevuteStartLabel(), today.addDays(-2).toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(vm->emesseModel()->count(), 3);
        QCOMPARE(vm->ricevuteModel()->count(), 3);

        // "Elimina" hides an issued invoice from the results only: the
        // portal lists it again at the next search.
        vm->removeEmessa(ten);
        QCOMPARE(column(*vm->emesseModel(), FatturaListModel::NumeroRole), (QStringList{"11", "9"}));
        QCOMPARE(shop.invoices().issued().size(), 3);
        vm->searchEmesse();
        QTRY_VERIFY_WITH_TIMEOUT(vm->emesseBusy(), 5000);
        waitIdle(*vm);
        QCOMPARE(vm->emesseModel()->count(), 3);
    }

    // A refused range: each tab says so in its own words and keeps what it
    // showed.
    void refusedRangeKeepsResults()
    {
        Shop shop;
        shop.invoices().seedIssued(QStringLiteral("1"), QDate::currentDate(), {});
        shop.invoices().seedReceived(1, QDate::currentDate());
        auto vm = shop.page();
        setToday(*vm, 0);
        setToday(*vm, 1);
        vm->searchRicevute();
        vm->searchEmesse();
        QTRY_VERIFY_WITH_TIMEOUT(vm->emesseBusy() || vm->ricevuteBusy(), 5000);
        waitIdle(*vm);
        QCOMPARE(vm->emesseModel()->count(), 1);
        QCOMPARE(vm->ricevuteModel()->count(), 1);

        QSignalSpy messages(vm.get(), &FattureViewModel::message);
        vm->setDate(1, true, 2026, 1, 1);
        vm->setDate(1, false, 2026, 3, 1);
        vm->searchEmesse();
        QCOMPARE(nextMessage(messages),
            QStringLiteral("Errore: L'intervallo temporale di ricerca non deve superare i 31 giorni."));
        shop.portal.sim().faults().refuseSearchRange = true;
        vm->searchRicevute();
        QCOMPARE(nextMessage(messages), QStringLiteral("Errore nella ricerca. Riprova più tardi."));
        waitIdle(*vm);
        QCOMPARE(vm->emesseModel()->count(), 1);
        QCOMPARE(vm->ricevuteModel()->count(), 1);
    }

    // Issued and received files alike become the invoice preview: a lot
    // shows each body, a received one is headed by its supplier, a signed
    // file or a failed download is told in the message bar.
    void previews_data()
    {
        QTest::addColumn<bool>("received");
        QTest::addColumn<int>("bodies");
        QTest::addColumn<bool>("signedFile");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("message");
        QTest::newRow("issued") << false << 1 << false << QStringList{"0:=Bar Sport"} << QStringList{"0:Numero=123"}
                                << "";
        QTest::newRow("issued lot") << false << 2 << false << QStringList{"0:=Bar Sport", "1:=Bar Sport"}
                                    << QStringList{"0:Numero=123", "1:Numero=123-2"} << "";
        QTest::newRow("received lot") << true << 2 << false
                                      << QStringList{"0:=SOCIETA' ALPHA SRL", "1:=SOCIETA' ALPHA SRL"}
                                      << QStringList{"0:Numero=123", "1:Numero=123-2"} << "";
        QTest::newRow("signed") << false << 1 << true << QStringList{} << QStringList{}
                                << "Anteprima non disponibile: Il file è firmato digitalmente (.p7m): non si può "
                                   "mostrare come fattura XML";
    }
    void previews()
    {
        QFETCH(bool, received);
        QFETCH(int, bodies);
        QFETCH(bool, signedFile);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, numbers);
        QFETCH(QString, message);
        Shop shop;
        const QByteArray xml = shop.file(QStringLiteral("IT01234567890_FPR02.xml"), bodies, signedFile).toUtf8();
        const QString id = received ? shop.invoices().addReceived(xml, QDate::currentDate())
                                    : shop.invoices().seedIssued(QStringLiteral("5"), QDate::currentDate(), xml);
        auto vm = shop.page();
        QSignalSpy ready(vm.get(), &FattureViewModel::previewReady);
        QSignalSpy messages(vm.get(), &FattureViewModel::message);
        vm->openPreview(id, received);
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !messages.isEmpty(), 60000);
        QVERIFY(!vm->previewBusy());
        if (!message.isEmpty()) {
            QCOMPARE(nextMessage(messages), message);
            QVERIFY(ready.isEmpty());
            QCOMPARE(messages.size(), 0);
            return;
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(0).toString()));
        const AnteprimaFatturaModel& preview = *vm->preview();
        QCOMPARE(preview.bodies(), bodies);
        QCOMPARE(rowsOf(preview, QStringLiteral("heading")), headings);
        QStringList found;
        for (const QString& r : rowsOf(preview, QStringLiteral("info")))
            if (r.contains(QStringLiteral(":Numero=")))
                found << r;
        QCOMPARE(found, numbers);
        QCOMPARE(rowsOf(preview, QStringLiteral("footer")).size(), bodies);
    }

    // A file the portal no longer has: the message bar tells it, and the
    // previous preview stays as it was.
    void failedDownloadIsTold()
    {
        Shop shop;
        auto vm = shop.page();
        QSignalSpy messages(vm.get(), &FattureViewModel::message);
        vm->openPreview(QStringLiteral("NOPE"), false);
        const QString text = nextMessage(messages);
        QVERIFY2(text.startsWith(QStringLiteral("Anteprima non disponibile: ")), qPrintable(text));
        QCOMPARE(vm->preview()->count(), 0);
        QVERIFY(!vm->previewBusy());
    }

    // The transmitted invoices take the portal's states; one recorded while
    // the monitoring call waits is kept by the refresh.
    void refreshKeepsInvoiceRecordedMeanwhile()
    {
        Shop shop;
        const QDate today = QDate::currentDate();
        shop.invoices().seedIssued(QStringLiteral("1"), today, {});
        const QString first = shop.invoices().issued().at(0).idFattura;
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(first, today.toString(Qt::ISODate))));
        auto vm = shop.trasmesse();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        QCOMPARE(states(*vm->model()), QStringList{first + QStringLiteral("=In elaborazione")});

        shop.invoices().advanceStates();
        auto& sim = shop.portal.sim();
        bool recorded = false;
        connect(
            &sim, &PortalSim::PortalSimulator::requestReceived, this, [&](const QByteArray&, const QByteArray& path) {
                if (path != monitoringPath || recorded)
                    return;
                sim.faults().delayMs = 200;
                recorded
                    = saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("42"), today.toString(Qt::ISODate)));
            });
        vm->refresh();
        QVERIFY(vm->refreshing());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->refreshing(), 60000);
        QVERIFY(recorded);
        const QStringList expected{first + QStringLiteral("=Inviata"), QStringLiteral("42=In elaborazione")};
        QCOMPARE(states(*vm->model()), expected);
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).size(), 2);
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).at(0).stato, QStringLiteral("Inviata"));
        QVERIFY(vm->error().isEmpty());
    }

    // Monitoring down: the stored states stay, the tab stops loading and
    // tells nothing.
    void failedMonitoringShowsStoredStates()
    {
        Shop shop;
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("7"), QStringLiteral("2026-12-01"))));
        shop.portal.sim().faults().invoiceStatus = 500;
        auto vm = shop.trasmesse();
        QSignalSpy messages(vm.get(), &FattureTrasmesseViewModel::message);
        QVERIFY(vm->loading());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        QCOMPARE(states(*vm->model()), QStringList{"7=In elaborazione"});
        QVERIFY(messages.isEmpty());
    }

    // An invoice sent without an answer shows "Da verificare" after the
    // transmitted ones; once the portal shows it, it is one of them.
    void toVerifyShownUntilFound()
    {
        Shop shop;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("7"), today)));
        InvoiceJournal journal(shop.prefs());
        journal.begin(Json::object(), trasmessa(QStringLiteral("8"), today + QStringLiteral("T10:00:00.000")));
        journal.setAsideForVerification(*journal.current());
        shop.portal.sim().faults().invoiceStatus = 500;
        auto vm = shop.trasmesse();
        QCOMPARE(states(*vm->model()), (QStringList{"7=In elaborazione", "8=Da verificare"}));
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        QCOMPARE(states(*vm->model()), (QStringList{"7=In elaborazione", "8=Da verificare"}));

        shop.portal.sim().faults() = {};
        shop.invoices().seedIssued(QStringLiteral("8"), QDate::currentDate(), {});
        vm->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->refreshing(), 60000);
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).size(), 2);
        QVERIFY(!states(*vm->model()).contains(QStringLiteral("8=Da verificare")));
        QCOMPARE(states(*vm->model()).size(), 2);
    }

    // A damaged element: the readable ones and an error, never a spinner
    // forever; the damaged element is written back as it was.
    void damagedElementShownWithTheRest()
    {
        Shop shop;
        shop.prefs().setString(storeKey,
            QStringLiteral(R"([{"idFattura":"1","numeroFattura":"1","dataFattura":"2026-12-01","stato":"Consegnata"},)"
                           R"({"idFattura":5},)"
                           R"({"idFattura":"2","numeroFattura":"2","dataFattura":"2026-12-02","stato":"Scartata"}])"));
        auto vm = shop.trasmesse();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        QCOMPARE(states(*vm->model()), (QStringList{"1=Consegnata", "2=Scartata"}));
        QVERIFY(!vm->error().isEmpty());
        QVERIFY(shop.prefs().getString(storeKey).value_or("").contains(QStringLiteral(R"({"idFattura":5})")));

        // A store that is not a list at all still ends the loading.
        shop.prefs().setString(storeKey, QStringLiteral("{broken"));
        auto broken = shop.trasmesse();
        QTRY_VERIFY_WITH_TIMEOUT(!broken->loading(), 60000);
        QCOMPARE(broken->model()->count(), 0);
        QVERIFY(!broken->error().isEmpty());
    }

    // Deleting by number removes that year's invoice only (numbers restart
    // every year) and says so in red.
    void deleteMatchesTheYear()
    {
        Shop shop;
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("3"), QStringLiteral("2025-06-01"))));
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("3"), QStringLiteral("2026-02-01"))));
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), trasmessa(QStringLiteral("4"), QStringLiteral("2026-02-02"))));
        auto vm = shop.trasmesse();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        QCOMPARE(vm->model()->count(), 3);
        QSignalSpy messages(vm.get(), &FattureTrasmesseViewModel::message);
        vm->elimina(QStringLiteral("3"), QStringLiteral("2026-02-01"), QStringLiteral("3"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Fattura 3 eliminata"));
        QVERIFY(messages.at(0).at(1).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->refreshing(), 60000);
        QStringList left;
        for (const Fattura& f : loadFattureTrasmesse(shop.prefs()))
            left << f.idFattura + QLatin1Char('/') + f.dataFattura.left(4);
        QCOMPARE(left, (QStringList{"3/2025", "4/2026"}));
        QCOMPARE(vm->model()->count(), 2);
    }

    // The detail dialog's content: the client's name from its record, and
    // each item split at its bucket's rate (22 % for a code that is not a
    // rate).
    void dettaglio()
    {
        Shop shop;
        Fattura f = trasmessa(QStringLiteral("8"), QStringLiteral("2026-12-01"));
        Client client;
        client.name = QStringLiteral("Rossi");
        DatiAnagrafici dati;
        dati.anagrafica.denominazione = QStringLiteral("Rossi SRL");
        client.datiAnagrafici = dati;
        f.client = client;
        VatBucket ten;
        ten.codiceIva = QStringLiteral("10");
        ten.imponibile = 20;
        ten.imposta = 2;
        ten.totale = 22;
        ten.itemsByName = {{QStringLiteral("Caffè"), {11.0, 11.0}}};
        VatBucket nature;
        nature.codiceIva = QStringLiteral("N2");
        nature.itemsByName = {{QStringLiteral("Libro"), {12.2}}};
        f.vatBuckets = QList<VatBucket>{ten, nature};
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), f));
        Fattura plain = trasmessa(QStringLiteral("9"), QStringLiteral("2026-12-01"));
        Client nameOnly;
        nameOnly.name = QStringLiteral("Bianchi");
        plain.client = nameOnly;
        QVERIFY(saveFatturaTrasmesse(shop.prefs(), plain));

        auto vm = shop.trasmesse();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 60000);
        const QVariantMap d = vm->dettaglio(0);
        QCOMPARE(d.value("cliente").toString(), QStringLiteral("Rossi SRL"));
        QCOMPARE(d.value("imponibile").toString(), QStringLiteral("10.00 €"));
        const QVariantList buckets = d.value("buckets").toList();
        QCOMPARE(buckets.size(), 2);
        const QVariantMap first = buckets.at(0).toMap();
        QCOMPARE(first.value("titolo").toString(), QStringLiteral("IVA 10%"));
        QCOMPARE(first.value("totale").toString(), QStringLiteral("22.00 €"));
        const QVariantList righe = first.value("righe").toList();
        QCOMPARE(righe.size(), 2);
        QCOMPARE(righe.at(0).toMap().value("imponibile").toString(), QStringLiteral("10.00 €"));
        QCOMPARE(righe.at(0).toMap().value("imposta").toString(), QStringLiteral("1.00 €"));
        QCOMPARE(righe.at(0).toMap().value("prezzo").toString(), QStringLiteral("11.00 €"));
        const QVariantMap libro = buckets.at(1).toMap().value("righe").toList().at(0).toMap();
        QCOMPARE(libro.value("imponibile").toString(), QStringLiteral("10.00 €"));
        QCOMPARE(vm->dettaglio(1).value("cliente").toString(), QStringLiteral("Bianchi"));
        QVERIFY(vm->dettaglio(1).value("buckets").toList().isEmpty());
        QVERIFY(vm->dettaglio(5).isEmpty());
    }
};

QTEST_MAIN(TestFattureViewModel)
#include "test_fatture_view_model.moc"
