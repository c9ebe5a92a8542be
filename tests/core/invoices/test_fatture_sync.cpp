// The transmitted invoices kept in step with the portal's monitoring, the
// removal of those the portal lists as issued, the list orders, and a
// damaged stored element that must not hide or lose the others.
#include "common/app_error.h"
#include "invoice_area.h"
#include "invoices/fattura.h"
#include "invoices/fatture_sync.h"
#include "storage/preference_store.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QTest>

using Json = nlohmann::ordered_json;

// Compared as dumped text: QTest cannot print a JSON value.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
using Index = QHash<QString, std::optional<QString>>;

namespace
{
const QString storeKey = QStringLiteral("fatture_trasmesse");
const QByteArray monitoringPath = "/ser/api/monitoraggio/v1/monitoraggio/fatture/";

Fattura invoice(const QString& id, const QString& numero, const QString& stato = QStringLiteral("In elaborazione"))
{
    Fattura f;
    f.idFattura = id;
    f.numeroFattura = numero;
    f.dataFattura = QStringLiteral("2026-12-01");
    f.denominazioneCliente = QStringLiteral("Cliente ") + numero;
    f.stato = stato;
    return f;
}

Json stored(PreferenceStore& prefs)
{
    return Json::parse(prefs.getString(storeKey).value_or("null").toStdString());
}

void store(PreferenceStore& prefs, const Json& list)
{
    prefs.setString(storeKey, QString::fromStdString(list.dump()));
}

// A portal with two transmitted invoices already one state on ("Inviata"),
// logged in with valid credentials, over a fresh store.
struct MonitoredShop {
    TestDataRoot root;
    PortalSimHarness portal{root.secure()};
    PreferenceStore& prefs = root.prefs();
    PortalSim::PortalSimulator& sim = portal.sim();
    QString first;

    MonitoredShop()
    {
        portal.storeValidCredentials();
        sim.invoices().seedTransmitted(2, QDate::currentDate());
        sim.invoices().advanceStates();
        first = sim.invoices().issued().at(0).idFattura;
    }
};

QStringList states(const QList<Fattura>& list)
{
    QStringList out;
    for (const auto& f : list)
        out << f.idFattura + QLatin1Char('=') + f.stato;
    return out;
}
} // namespace

class TestFattureSync : public QObject
{
    Q_OBJECT
private slots:
    void monitoringApplied_data();
    void monitoringApplied();
    void badAnswersRefused_data();
    void badAnswersRefused();
    void invoiceRecordedDuringWaitSurvives();
    void failedUpdateWritesNothing();
    void damagedElementKeptAndOthersShown();
    void syncRemovesIssuedNumbers();
    void duplicateCheckWithinYear();
    void issuedSortedByNumber_data();
    void issuedSortedByNumber();
    void receivedSortedByDate();
};

void TestFattureSync::monitoringApplied_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected"); // idFattura=stato after, for A(1), B(999), C(20)
    QTest::addColumn<bool>("changed");
    QTest::newRow("by idFattura") << R"({"elencoRisultati":[{"idFattura":"A","stato":"Consegnata"}]})"
                                  << QStringList{"A=Consegnata", "B=In elaborazione", "C=In elaborazione"} << true;
    // Indexed under its idSdi "999", found by the stored number "999".
    QTest::newRow("idSdi 999") << R"({"elencoRisultati":[{"idFattura":"","idSdi":"999","stato":"Scartata"}]})"
                               << QStringList{"A=In elaborazione", "B=Scartata", "C=In elaborazione"} << true;
    QTest::newRow("no stato keeps") << R"({"elencoRisultati":[{"idFattura":"A"},{"idFattura":"C","stato":"Inviata"}]})"
                                    << QStringList{"A=In elaborazione", "B=In elaborazione", "C=Inviata"} << true;
    QTest::newRow("later result wins")
        << R"({"elencoRisultati":[{"idFattura":"A","stato":"Inviata"},{"idFattura":"A","stato":"Consegnata"}]})"
        << QStringList{"A=Consegnata", "B=In elaborazione", "C=In elaborazione"} << true;
    QTest::newRow("keyless skipped, same state")
        << R"({"elencoRisultati":[{"stato":"Consegnata"},{"idSdi":"20","stato":"In elaborazione"}]})"
        << QStringList{"A=In elaborazione", "B=In elaborazione", "C=In elaborazione"} << false;
    QTest::newRow("no results") << R"({"totaleRisultati":0})"
                                << QStringList{"A=In elaborazione", "B=In elaborazione", "C=In elaborazione"} << false;
}

void TestFattureSync::monitoringApplied()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(bool, changed);
    QList<FattureTrasmesseStore::Entry> entries{
        {invoice("A", "1"), {}}, {invoice("B", "999"), {}}, {invoice("C", "20"), {}}};
    QCOMPARE(applyStati(entries, indexMonitoraggio(answer)), changed);
    QList<Fattura> after;
    for (const auto& e : entries)
        after << *e.fattura;
    QCOMPARE(states(after), expected);
    // Nothing but the state changes.
    QCOMPARE(after[1].denominazioneCliente, QStringLiteral("Cliente 999"));
}

void TestFattureSync::badAnswersRefused_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("empty") << "";
    QTest::newRow("array") << "[]";
    QTest::newRow("stato not text") << R"({"elencoRisultati":[{"idFattura":"A","stato":3}]})";
}

void TestFattureSync::badAnswersRefused()
{
    QFETCH(QString, answer);
    QVERIFY_THROWS_EXCEPTION(std::exception, indexMonitoraggio(answer));
}

void TestFattureSync::invoiceRecordedDuringWaitSurvives()
{
    MonitoredShop shop;
    auto& prefs = shop.prefs;
    auto& sim = shop.sim;
    const QString first = shop.first;
    QVERIFY(saveFatturaTrasmesse(prefs, invoice(first, QStringLiteral("S1"))));

    // When the monitoring request arrives, its answer is held back a while
    // and the checkout records a new invoice meanwhile.
    bool recorded = false;
    connect(&sim, &PortalSim::PortalSimulator::requestReceived, this, [&](const QByteArray&, const QByteArray& path) {
        if (path != monitoringPath)
            return;
        sim.faults().delayMs = 300;
        recorded = saveFatturaTrasmesse(prefs, invoice(QStringLiteral("42"), QStringLiteral("42")));
    });
    auto update = updateStatuses(shop.portal.client(), prefs);
    const FattureTrasmesseView view = PortalSimHarness::wait(std::move(update));
    QVERIFY(recorded);
    QCOMPARE(sim.requestsTo(monitoringPath).size(), 1);

    const QStringList expected{first + QStringLiteral("=Inviata"), QStringLiteral("42=In elaborazione")};
    QCOMPARE(states(view.fatture), expected);
    QCOMPARE(states(loadFattureTrasmesse(prefs)), expected);
    QVERIFY(view.error.isEmpty());
}

void TestFattureSync::failedUpdateWritesNothing()
{
    MonitoredShop shop;
    auto& prefs = shop.prefs;
    QVERIFY(saveFatturaTrasmesse(prefs, invoice(shop.first, "S1")));
    const QString before = *prefs.getString(storeKey);
    shop.sim.faults().malformedJson = true;
    QVERIFY(!PortalSimHarness::failureOf(updateStatuses(shop.portal.client(), prefs)).isEmpty());
    QCOMPARE(*prefs.getString(storeKey), before);
}

void TestFattureSync::damagedElementKeptAndOthersShown()
{
    MonitoredShop shop;
    auto& prefs = shop.prefs;
    const QString id = shop.first;
    const Json damaged = Json::parse(R"({"idFattura":"7","vatBuckets":3})");
    store(prefs, Json::array({invoice(id, "S1").toJson(), damaged, invoice("9", "9").toJson()}));

    // The readable ones are shown with an error; the damaged one stays.
    const auto view = PortalSimHarness::wait(updateStatuses(shop.portal.client(), prefs));
    QCOMPARE(states(view.fatture), (QStringList{id + "=Inviata", "9=In elaborazione"}));
    QVERIFY(view.error.contains("vatBuckets"));
    QCOMPARE_JSON(stored(prefs)[1], damaged);
    QCOMPARE_JSON(stored(prefs)[0]["stato"], Json("Inviata"));

    // A later record is not blocked by it, nor is the removal of issued ones.
    QVERIFY(saveFatturaTrasmesse(prefs, invoice("10", "10")));
    FatturaInviata nine;
    nine.numeroFattura = "9";
    syncFattureTrasmesseConEmesse(prefs, {nine});
    const Json after = stored(prefs);
    QCOMPARE(after.size(), 3u);
    QCOMPARE_JSON(after[1], damaged);
    QCOMPARE_JSON(after[2]["idFattura"], Json("10"));
    QCOMPARE(states(loadFattureTrasmesse(prefs)), (QStringList{id + "=Inviata", "10=In elaborazione"}));
}

void TestFattureSync::syncRemovesIssuedNumbers()
{
    TestDataRoot root;
    auto& prefs = root.prefs();
    FatturaInviata a, b, blank;
    a.numeroFattura = " 13 ";
    b.numeroFattura = "14";
    blank.numeroFattura = "  ";
    // Absent key: nothing written.
    syncFattureTrasmesseConEmesse(prefs, {a, b});
    QVERIFY(!prefs.getString(storeKey));

    store(prefs,
        Json::array({invoice("13", "13").toJson(), invoice(" 14", "14").toJson(), invoice("15", "15").toJson(),
            invoice("", "x").toJson()}));
    syncFattureTrasmesseConEmesse(prefs, {a, b, blank});
    QCOMPARE(states(loadFattureTrasmesse(prefs)), (QStringList{"15=In elaborazione", "=In elaborazione"}));
}

void TestFattureSync::duplicateCheckWithinYear()
{
    TestDataRoot root;
    auto& prefs = root.prefs();
    Fattura last = invoice("1", "1");
    last.dataFattura = "2025-12-30";
    Fattura next = invoice("1", "1");
    next.dataFattura = "2026-01-02";
    QVERIFY(saveFatturaTrasmesse(prefs, last));
    QVERIFY(saveFatturaTrasmesse(prefs, next)); // numbers restart each year
    Fattura again = next;
    again.dataFattura = "2026-05-05";
    QVERIFY(!saveFatturaTrasmesse(prefs, again));
    QCOMPARE(loadFattureTrasmesse(prefs).size(), 2);
}

void TestFattureSync::issuedSortedByNumber_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("as numbers") << QStringList{"10", "9", "11"} << QStringList{"11", "10", "9"};
    QTest::newRow("text breaks ties") << QStringList{"7/2026", "12", "7", "7/2025"}
                                      << QStringList{"12", "7/2026", "7/2025", "7"};
    QTest::newRow("unnumbered last") << QStringList{"A2", "3", "B1"} << QStringList{"3", "B1", "A2"};
}

void TestFattureSync::issuedSortedByNumber()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, expected);
    QList<FatturaInviata> list;
    for (const auto& n : numbers) {
        FatturaInviata f;
        f.numeroFattura = n;
        list << f;
    }
    sortFattureInviate(list);
    QStringList got;
    for (const auto& f : list)
        got << f.numeroFattura;
    QCOMPARE(got, expected);
}

void TestFattureSync::receivedSortedByDate()
{
    QList<Fattura> list;
    for (const char* d : {"2026-01-05", "05/01/2026", "2026-03-01", "", "2025-12-31"}) {
        Fattura f;
        f.dataFattura = d;
        list << f;
    }
    sortFattureRicevute(list);
    QStringList got;
    for (const auto& f : list)
        got << f.dataFattura;
    QCOMPARE(got, (QStringList{"2026-03-01", "2026-01-05", "2025-12-31", "05/01/2026", ""}));
}

QTEST_GUILESS_MAIN(TestFattureSync)
#include "test_fatture_sync.moc"
