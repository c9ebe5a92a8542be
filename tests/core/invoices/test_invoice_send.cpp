// The invoice checkout against the portal simulator over TLS: the document
// put, its number, the record and the cart after it, and what each portal
// failure leaves behind.
#include "catalogue/catalogue.h"
#include "invoice_area.h"
#include "invoices/fattura.h"
#include "invoices/invoice_service.h"
#include "portal/auth_service.h"
#include "portal/invoice_send_requests.h"
#include "portal/login_steps.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"
#ifdef LIRENZA_TEST_HOOKS
#include "storage/commit_hook.h"
#endif
#include "storage/preference_store.h"
#include "support/client_samples.h"
#include "support/portal_sim_harness.h"
#include "support/scripted_screens.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <deque>

using Json = nlohmann::ordered_json;

namespace
{
const QByteArray invoicePath = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
const QByteArray conversionPath = "/ser/api/fatture/v1/ul/me/fatture/ultima/conversione/";
const QByteArray numbersPath = "/ser/api/fatture/v1/ul/me/fatture/numDocumento/ultimeFatture";
const QByteArray issuedPrefix = "/cons/cons-services/rs/fe/emesse/dal/";

Client companyClient()
{
    return sampleFullClient(); // "Bar Centrale", denomination "Caffè Srl"
}

Client personClient()
{
    Client c;
    c.name = QStringLiteral("Mario Rossi");
    c.email = QStringLiteral("rossi@studio.it");
    c.phone = QStringLiteral("333 1234567");
    c.partitaIva = QStringLiteral("09876543210");
    c.sede = Sede{QStringLiteral("Via Po 2"), QStringLiteral("10124"), QStringLiteral("Torino"), QStringLiteral("TO"),
        QStringLiteral("IT")};
    return c;
}

struct Shop : TestShop {
    QList<Client> clients{companyClient(), personClient()};
    QList<QUrl> opened;

    // own: a store of the test's own (a small disk) for the sale state.
    explicit Shop(PreferenceStore* own = nullptr)
        : TestShop(own)
    {
        portal.storeSecret(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport"));
        catalogue().addNewCategory(QStringLiteral("Bar"));
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.10, QStringLiteral("10%"), 0);
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 6.10, QStringLiteral("22%"), 0);
        catalogue().updateStock(QStringLiteral("Panino"), 5);
        prepare();
    }
    // A restart of the application on the same stores.
    void restart()
    {
        TestShop::restart(false);
        prepare();
    }
    void prepare()
    {
        useScreens();
        auto& invoices = sale().invoices();
        invoices.setClientSource([this] { return clients; });
        invoices.setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        sale().recoverAtStart();
    }
    void fillCart()
    {
        sale().cart().addItem(QStringLiteral("Panino"), 6.10);
        sale().cart().addItem(QStringLiteral("Caffè"), 1.10);
        sale().cart().addItem(QStringLiteral("Panino"), 6.10);
    }
    void invoice() { PortalSimHarness::wait(sale().checkout().checkout(true)); }
    int puts()
    {
        int n = 0;
        for (const auto& r : portal.sim().requests())
            n += r.method == "PUT" && r.path == invoicePath;
        return n;
    }
    QList<Fattura> recorded() { return loadFattureTrasmesse(prefs()); }
    QStringList portalNumbers()
    {
        QStringList numbers;
        for (const auto& invoice : portal.sim().invoices().issued())
            numbers << invoice.numero;
        return numbers;
    }
    // The portal keeps the next PUT but its answer never comes in time: the
    // application's bound runs out right after the portal has read it, and
    // then `afterPut` changes the portal.
    void loseNextPutAnswer(std::function<void(PortalSim::Faults&)> afterPut = {})
    {
        auto& sim = portal.sim();
        sim.faults().lateAnswerMs = 600000;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
            [this, connection, afterPut](const QByteArray& method, const QByteArray& path) {
                if (method != "PUT" || path != invoicePath)
                    return;
                QObject::disconnect(*connection);
                // Queued: the simulator keeps the invoice first.
                QTimer::singleShot(0, &portal.sim(), [this, afterPut] {
                    if (afterPut)
                        afterPut(portal.sim().faults());
                    sale().portal().session().expireRequests();
                });
            });
    }
    QString pref(const char* key) { return prefs().getString(QString::fromLatin1(key)).value_or(QString()); }
};
} // namespace

class TestInvoiceSend : public QObject
{
    Q_OBJECT

private slots:
    void endToEnd();
    void cancelledPickerOrConfirmationSendsNothing();
    void numbersNeverRepeat();
    void twoDurableCommitsPerInvoice();
    void failures_data();
    void failures();
    void fullDiskAtAcceptanceIsToldAndRecordedLater();
    void documentsAreValidFatturaPa();
    void lostAnswerIsLookedUp_data();
    void lostAnswerIsLookedUp();
    void lostAnswerUnknownAsksBeforeTheSameUnits();
    void numberNeverReused_data();
    void numberNeverReused();
    void numberingWalksTheYear_data();
    void numberingWalksTheYear();
};

// The disk fills up as the portal takes the invoice (a real 512 KiB tmpfs):
// the owner is told it was sent but not recorded, never "Fattura inviata!";
// no new invoice goes out meanwhile; once space is freed the record is
// written, once, and the units are out of the cart for good.
void TestInvoiceSend::fullDiskAtAcceptanceIsToldAndRecordedLater()
{
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    PreferenceStore store(disk.filePath(QStringLiteral("prefs.sqlite")));
    Shop shop(&store);
    shop.fillCart();
    bool filled = false;
    auto& sim = shop.portal.sim();
    QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
        [&](const QByteArray& method, const QByteArray& path) {
            if (method == "PUT" && path == invoicePath && !filled)
                filled = disk.fill();
        });
    shop.invoice();

    QVERIFY(filled);
    QCOMPARE(shop.portal.sim().invoices().issued().size(), 1);
    QCOMPARE(shop.ui.sentDialogs, 0);
    QCOMPARE(shop.ui.messages.size(), 1);
    QVERIFY2(shop.ui.messages[0].startsWith(QStringLiteral("!Fattura n. 1 inviata al portale ma non registrata")),
        qPrintable(shop.ui.messages[0]));
    QVERIFY(shop.recorded().isEmpty());
    QCOMPARE(shop.sale().invoices().unrecordedCount(), 1);
    QVERIFY(shop.sale().cart().bucket().isEmpty());

    // A new invoice waits for the first one's record.
    shop.fillCart();
    shop.invoice();
    QCOMPARE(shop.puts(), 1);
    QVERIFY2(shop.ui.messages.last().contains(QStringLiteral("la fattura n. 1 inviata prima non è ancora registrata")),
        qPrintable(shop.ui.messages.last()));
    shop.sale().cart().clearCart();

    QVERIFY(disk.free());
    QTRY_COMPARE_WITH_TIMEOUT(shop.sale().invoices().unrecordedCount(), 0, 4 * InvoiceService::RetryIntervalMs);
    QCOMPARE(shop.recorded().size(), 1);
    QCOMPARE(shop.recorded().first().numeroFattura, QStringLiteral("1"));
    QVERIFY(!store.contains(QStringLiteral("fattura_in_flight")));
    shop.restart();
    QCOMPARE(shop.recorded().size(), 1);
    QCOMPARE(shop.puts(), 1);
}

void TestInvoiceSend::endToEnd()
{
    Shop shop;
    shop.fillCart();
    const QString takingsBefore = shop.pref("daily_payment_details");
    const QString stockBefore = shop.pref("stockList");
    const QDateTime before = QDateTime::currentDateTime();
    shop.invoice();

    QCOMPARE(shop.ui.offered.size(), 1);
    QCOMPARE(shop.ui.offered.first(), shop.clients);
    QCOMPARE(shop.ui.confirmed, QStringList{QStringLiteral("Bar Centrale")});
    QCOMPARE(shop.puts(), 1);
    const auto& issued = shop.portal.sim().invoices().issued();
    QCOMPARE(issued.size(), 1);
    const Json& doc = issued.first().document;
    const Json& general = doc.at("FatturaElettronicaBody").at(0).at("DatiGenerali").at("DatiGeneraliDocumento");
    QCOMPARE(general.at("Numero").get<std::string>(), std::string("1"));
    QCOMPARE(general.at("ImportoTotaleDocumento").get<std::string>(), std::string("13.30"));
    QVERIFY(issued.first().converted);

    const auto records = shop.recorded();
    QCOMPARE(records.size(), 1);
    const Fattura& f = records.first();
    QCOMPARE(f.idFattura, QStringLiteral("1"));
    QCOMPARE(f.numeroFattura, QStringLiteral("1"));
    QCOMPARE(f.denominazioneEmittente, QStringLiteral("Bar Sport"));
    QCOMPARE(f.denominazioneCliente, QStringLiteral("Caffè Srl"));
    // 12.20 at 22 % and 1.10 at 10 %: 10.00 + 1.00 taxable, 2.20 + 0.10 tax.
    QCOMPARE(f.imponibile, QStringLiteral("11.00"));
    QCOMPARE(f.imposta, QStringLiteral("2.30"));
    QCOMPARE(f.stato, QStringLiteral("In elaborazione"));
    QCOMPARE(f.client, std::optional<Client>(companyClient()));
    QCOMPARE(f.vatBuckets->size(), 2);
    QCOMPARE(f.vatBuckets->at(0).codiceIva, QStringLiteral("22"));
    QCOMPARE(f.vatBuckets->at(1).codiceIva, QStringLiteral("10"));
    const QDateTime issuedAt = QDateTime::fromString(f.dataFattura, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QVERIFY(issuedAt.isValid() && issuedAt >= before.addMSecs(-1));
    QCOMPARE(QString::fromStdString(general.at("Data").get<std::string>()), issuedAt.date().toString(Qt::ISODate));

    // An invoice is no receipt: the takings and the stock stay; the invoiced
    // units leave the cart, so "Scontrino" cannot certify them again.
    QCOMPARE(shop.pref("daily_payment_details"), takingsBefore);
    QCOMPARE(shop.pref("stockList"), stockBefore);
    QVERIFY(shop.sale().cart().bucket().isEmpty());
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    QCOMPARE(shop.ui.sentDialogs, 1);
    QCOMPARE(shop.opened, QList<QUrl>{InvoiceService::cassettoFiscaleUrl()});
    QVERIFY(!shop.sale().checkout().busy());

    // Nothing left to invoice: a second press sends nothing.
    shop.invoice();
    QCOMPARE(shop.puts(), 1);
}

void TestInvoiceSend::cancelledPickerOrConfirmationSendsNothing()
{
    Shop shop;
    shop.fillCart();
    shop.ui.pick = -1;
    shop.invoice();
    shop.ui.pick = 1;
    shop.ui.confirm = false;
    shop.invoice();
    QCOMPARE(shop.ui.confirmed, QStringList{QStringLiteral("Mario Rossi")});
    QVERIFY(shop.portal.sim().requests().isEmpty());
    QCOMPARE(shop.sale().cart().totalItems(), 3);
    QVERIFY(shop.recorded().isEmpty());

    // A client without denomination is recorded under its name.
    shop.ui.confirm = true;
    shop.invoice();
    QCOMPARE(shop.recorded().size(), 1);
    QCOMPARE(shop.recorded().first().denominazioneCliente, QStringLiteral("Mario Rossi"));
}

void TestInvoiceSend::numbersNeverRepeat()
{
    Shop shop;
    shop.portal.sim().invoices().setSeededNumbers(
        Json::parse(R"([{"tipoDocumento":"FA","numeroDocumento":"41/2020"},{"tipoDocumento":"FA","numeroDocumento":"6/)"
            + std::to_string(QDate::currentDate().year()) + R"("}])"));
    // The portal's list leaves out everything put through it.
    shop.portal.sim().faults().numberListLag = 100;
    for (int i = 0; i < 3; ++i) {
        shop.fillCart();
        shop.invoice();
    }
    QStringList numbers;
    for (const auto& f : shop.recorded())
        numbers << f.numeroFattura;
    QCOMPARE(numbers, (QStringList{"7", "8", "9"}));
    QCOMPARE(shop.puts(), 3);
}

// Exactly once costs two commits on the store per invoice, the invoice in
// flight before the PUT and its record after the answer; the bound of the
// numbering's walk goes in the first of them, not in one of its own.
void TestInvoiceSend::twoDurableCommitsPerInvoice()
{
#ifndef LIRENZA_TEST_HOOKS
    QSKIP("needs the commit listener of the test builds");
#else
    Shop shop;
    shop.fillCart();
    QMutex lock;
    QList<QStringList> commits; // lazy commits come from the store's helper thread
    CommitHook::setListener([&](const QStringList& keys) {
        QMutexLocker locked(&lock);
        commits << keys;
    });
    shop.invoice();
    shop.prefs().settleLazyWrites();
    CommitHook::setListener({});
    QCOMPARE(shop.recorded().size(), 1);
    QVERIFY(!shop.pref(InvoiceService::issuedBoundKey).isEmpty());

    const QString bound = QString::fromLatin1(InvoiceService::issuedBoundKey);
    QList<QStringList> invoiceCommits;
    for (const QStringList& keys : commits)
        if (keys.contains(bound) || keys.contains(QStringLiteral("fattura_in_flight"))
            || keys.contains(QStringLiteral("fatture_trasmesse")))
            invoiceCommits << keys;
    QCOMPARE(invoiceCommits.size(), 2);
    QVERIFY2(invoiceCommits.at(0).contains(bound) && invoiceCommits.at(0).contains(QStringLiteral("fattura_in_flight")),
        qPrintable(invoiceCommits.at(0).join(u',')));
    QVERIFY2(invoiceCommits.at(1).contains(QStringLiteral("fatture_trasmesse")),
        qPrintable(invoiceCommits.at(1).join(u',')));
#endif
}

void TestInvoiceSend::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("message"); // part of the red message, or of the error log when recorded

    QTest::newRow("login") << "refuseLogin" << false << QString::fromUtf8(LoginPaths::loginRefused);
    QTest::newRow("fiscal data") << "emptyFiscalData" << false << "Decoded JSON is empty";
    QTest::newRow("no number source") << "numbers500" << false << "Numero della fattura non determinabile";
    QTest::newRow("PUT refused") << "put403" << false << "HTTP 403";
    QTest::newRow("PUT server error") << "put500" << false << "HTTP 500";
    QTest::newRow("conversion") << "failConversion" << true << "Conversione della fattura n. 1";
    QTest::newRow("conversion result") << "failConversionResult" << true << "Conversione della fattura n. 1";
}

void TestInvoiceSend::failures()
{
    QFETCH(QString, fault);
    QFETCH(bool, recorded);
    QFETCH(QString, message);
    Shop shop;
    auto& faults = shop.portal.sim().faults();
    const Json fiscalData = shop.portal.sim().fiscalData();
    if (fault == QLatin1String("refuseLogin"))
        faults.refuseLogin = true;
    else if (fault == QLatin1String("emptyFiscalData"))
        shop.portal.sim().setFiscalData(Json::object());
    else if (fault == QLatin1String("numbers500"))
        faults.invoiceStatus = 500;
    else if (fault == QLatin1String("put403"))
        faults.putStatus = 403;
    else if (fault == QLatin1String("put500"))
        faults.putStatus = 500;
    else if (fault == QLatin1String("failConversion"))
        faults.failConversion = true;
    else
        faults.failConversionResult = true;

    shop.fillCart();
    shop.invoice();
    const int putsBefore = shop.puts();
    QCOMPARE(shop.recorded().size(), recorded ? 1 : 0);
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    if (recorded) {
        QCOMPARE(shop.ui.sentDialogs, 1);
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QVERIFY2(readTextFile(errorLogPath()).contains(message), qPrintable(readTextFile(errorLogPath())));
    } else {
        QCOMPARE(shop.ui.sentDialogs, 0);
        QCOMPARE(shop.ui.messages.size(), 1);
        QVERIFY2(shop.ui.messages.first().startsWith(QStringLiteral("!Fattura non inviata: "))
                && shop.ui.messages.first().contains(message),
            qPrintable(shop.ui.messages.first()));
        QCOMPARE(shop.sale().cart().totalItems(), 3);
        QVERIFY(shop.opened.isEmpty());
    }

    // Retried with the portal well: a recorded invoice is not sent again; a
    // failed one is sent once.
    faults = {};
    shop.portal.sim().setFiscalData(fiscalData);
    shop.invoice();
    QCOMPARE(shop.puts(), putsBefore + (recorded ? 0 : 1));
    QCOMPARE(shop.recorded().size(), 1);
}

void TestInvoiceSend::documentsAreValidFatturaPa()
{
    Shop shop;
    shop.catalogue().addNewItem(
        QStringLiteral("Bar"), QStringLiteral("Giornale"), 1.50, QStringLiteral("N2 Non soggette"), 0);
    shop.catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Libro"), 10.00, QStringLiteral("7.65%"), 0);
    shop.catalogue().addNewItem(
        QStringLiteral("Bar"), QStringLiteral("Vino \"Rosso\"\\Bianco\nDOC"), 12.20, QStringLiteral("22%"), 0);
    const QList<QList<QPair<QString, double>>> carts{
        {{"Caffè", 1.10}, {"Caffè", 1.10}, {"Panino", 6.10}},
        QList<QPair<QString, double>>(100, {QStringLiteral("Panino"), 0.10}),
        {{"Libro", 10.00}},
        {{"Giornale", 1.50}, {"Panino", 6.10}},
        {{"Vino \"Rosso\"\\Bianco\nDOC", 12.20}, {"Caffè’ “speciale”", 1.10}},
    };
    for (const auto& cart : carts) {
        for (const auto& [name, price] : cart)
            shop.sale().cart().addItem(name, price);
        shop.invoice();
    }
    const auto& issued = shop.portal.sim().invoices().issued();
    QCOMPARE(issued.size(), carts.size());
    for (const auto& invoice : issued)
        QVERIFY2(invoice.valid, qPrintable(invoice.numero + QLatin1Char(' ') + invoice.validationErrors.join('\n')));
}

void TestInvoiceSend::lostAnswerIsLookedUp_data()
{
    QTest::addColumn<bool>("listLags"); // the last-number list leaves out the invoice just put

    QTest::newRow("on the list of last numbers") << false;
    QTest::newRow("among the issued invoices of the day") << true;
}

// The PUT's answer comes after the bound: the invoice is looked for on the
// portal at once, found, recorded once, and its units leave the cart; the
// owner is told it was sent, never that it was not. A second "Fattura"
// sends nothing more.
void TestInvoiceSend::lostAnswerIsLookedUp()
{
    QFETCH(bool, listLags);
    Shop shop;
    shop.fillCart();
    shop.loseNextPutAnswer([listLags](PortalSim::Faults& faults) { faults.numberListLag = listLags ? 1 : 0; });
    shop.invoice();

    QCOMPARE(shop.portalNumbers(), QStringList{QStringLiteral("1")});
    QCOMPARE(shop.recorded().size(), 1);
    QCOMPARE(shop.recorded().first().numeroFattura, QStringLiteral("1"));
    QVERIFY(shop.sale().cart().bucket().isEmpty());
    QVERIFY(shop.sale().invoices().journal().toVerify().isEmpty());
    QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
    QCOMPARE(shop.ui.messages.last(), QStringLiteral("Fattura n. 1 inviata"));
    for (const QString& message : shop.ui.messages)
        QVERIFY2(!message.contains(QStringLiteral("non inviata")) && !message.contains(QStringLiteral("Cassetto")),
            qPrintable(message));

    shop.invoice();
    QCOMPARE(shop.puts(), 1);
    // The next cart takes the next number.
    shop.portal.sim().faults() = {};
    shop.fillCart();
    shop.invoice();
    QCOMPARE(shop.portalNumbers(), (QStringList{"1", "2"}));
    QCOMPARE(shop.recorded().size(), 2);
}

// The PUT's answer is lost and then the portal cannot be asked: the invoice
// is "da verificare", the cart keeps its units, and "Fattura" on them asks
// the owner before anything is sent. Once the portal answers again it is
// found, and nothing more is sent for that cart.
void TestInvoiceSend::lostAnswerUnknownAsksBeforeTheSameUnits()
{
    Shop shop;
    shop.fillCart();
    shop.loseNextPutAnswer([](PortalSim::Faults& faults) { faults.invoiceStatus = 500; });
    shop.invoice();

    QCOMPARE(shop.puts(), 1);
    QVERIFY(shop.recorded().isEmpty());
    QCOMPARE(shop.sale().invoices().journal().toVerify().size(), 1);
    QCOMPARE(shop.sale().cart().totalItems(), 3);
    QVERIFY2(shop.ui.messages.last().startsWith(QStringLiteral("!Fattura n. 1 da verificare")),
        qPrintable(shop.ui.messages.last()));
    QVERIFY(!shop.ui.messages.last().contains(QStringLiteral("non inviata")));
    QVERIFY(!shop.ui.messages.last().contains(QStringLiteral("Cassetto")));

    // Pressed again while the portal still cannot say: asked, declined.
    shop.invoice();
    QCOMPARE(shop.ui.unverifiedAsked, QStringList{QStringLiteral("Fattura n. 1 da verificare")});
    QCOMPARE(shop.ui.offered.size(), 1);
    QCOMPARE(shop.puts(), 1);
    QCOMPARE(shop.sale().cart().totalItems(), 3);

    // The portal answers again: the next "Fattura" finds it and sends nothing.
    shop.portal.sim().faults() = {};
    shop.invoice();
    QCOMPARE(shop.ui.messages.last(), QStringLiteral("Fattura n. 1 inviata"));
    QCOMPARE(shop.recorded().size(), 1);
    QVERIFY(shop.sale().cart().bucket().isEmpty());
    QVERIFY(shop.sale().invoices().journal().toVerify().isEmpty());
    QCOMPARE(shop.ui.offered.size(), 1);
    QCOMPARE(shop.puts(), 1);

    // Another cart is not those units: no question; the unknown invoice is
    // found on the way and the other cart takes the next number.
    shop.fillCart();
    shop.loseNextPutAnswer([](PortalSim::Faults& faults) { faults.invoiceStatus = 500; });
    shop.invoice();
    QCOMPARE(shop.sale().invoices().journal().toVerify().size(), 1);
    shop.sale().cart().clearCart();
    shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.10);
    shop.portal.sim().faults() = {};
    shop.invoice();
    QCOMPARE(shop.ui.unverifiedAsked.size(), 1);
    QCOMPARE(shop.portalNumbers(), (QStringList{"1", "2", "3"}));
    QCOMPARE(shop.recorded().size(), 3);
    QVERIFY(shop.sale().cart().bucket().isEmpty());
    shop.restart();
    QCOMPARE(shop.recorded().size(), 3);
    QVERIFY(shop.sale().invoices().journal().toVerify().isEmpty());
    QCOMPARE(shop.puts(), 3);
}

void TestInvoiceSend::numberNeverReused_data()
{
    QTest::addColumn<bool>("reinstalled"); // the stored bound of the year's walk is gone too
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("number"); // of the second invoice; empty: refused

    for (const bool reinstalled : {false, true}) {
        const char* where = reinstalled ? "reinstalled, " : "records lost, ";
        QTest::addRow("%slist lags", where) << reinstalled << "lag"
                                            << "2";
        QTest::addRow("%slist unreadable", where) << reinstalled << "noList"
                                                  << "2";
        QTest::addRow("%sno portal source", where) << reinstalled << "noPortal"
                                                   << "";
    }
}

// Invoice n. 1 is on the portal but no longer among the local records (a
// reinstall, an older backup restored), and the last-number list lags: the
// next invoice still never takes n. 1 again. With no portal source to read
// nothing is numbered nor sent.
void TestInvoiceSend::numberNeverReused()
{
    QFETCH(bool, reinstalled);
    QFETCH(QString, fault);
    QFETCH(QString, number);
    Shop shop;
    shop.fillCart();
    shop.invoice();
    QCOMPARE(shop.portalNumbers(), QStringList{QStringLiteral("1")});

    shop.prefs().remove(QStringLiteral("fatture_trasmesse"));
    if (reinstalled)
        shop.prefs().remove(QString::fromLatin1(InvoiceService::issuedBoundKey));
    auto& faults = shop.portal.sim().faults();
    faults.numberListLag = 1;
    if (fault == QLatin1String("noList"))
        faults.numberListStatus = 500;
    if (fault == QLatin1String("noPortal"))
        faults.invoiceStatus = 500;
    shop.restart();
    shop.fillCart();
    shop.invoice();

    if (number.isEmpty()) {
        QCOMPARE(shop.puts(), 1);
        QVERIFY2(shop.ui.messages.last().startsWith(QStringLiteral("!Fattura non inviata: "))
                && shop.ui.messages.last().contains(QStringLiteral("Numero della fattura non determinabile")),
            qPrintable(shop.ui.messages.last()));
        QCOMPARE(shop.sale().cart().totalItems(), 3);
        QVERIFY(!shop.prefs().contains(QStringLiteral("fattura_in_flight")));
        return;
    }
    QCOMPARE(shop.portalNumbers(), (QStringList{"1", number}));
    QCOMPARE(shop.recorded().size(), 1);
    QCOMPARE(shop.recorded().first().numeroFattura, number);
}

void TestInvoiceSend::numberingWalksTheYear_data()
{
    QTest::addColumn<QString>("known"); // "year,number,yyyy-MM-dd" of a stored bound, or empty
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("number"); // empty: refused
    QTest::addColumn<int>("searches");
    QTest::addColumn<QString>("bound"); // the bound after the walk, empty when the walk failed

    QTest::newRow("whole year") << ""
                                << ""
                                << "41" << 12 << "2026,40,2026-12-20";
    QTest::newRow("from the stored bound") << "2026,45,2026-12-01"
                                           << ""
                                           << "46" << 1 << "2026,45,2026-12-20";
    QTest::newRow("last year's bound") << "2025,99,2025-12-31"
                                       << ""
                                       << "41" << 12 << "2026,40,2026-12-20";
    QTest::newRow("list unreadable") << ""
                                     << "noList"
                                     << "41" << 12 << "2026,40,2026-12-20";
    QTest::newRow("search refused, bound kept") << "2026,45,2026-12-01"
                                                << "noSearch"
                                                << "46" << 1 << "";
    QTest::newRow("search refused, list read") << ""
                                               << "noSearch"
                                               << "7" << 1 << "";
    QTest::newRow("nothing readable") << "2026,45,2026-12-01"
                                      << "noSearch,noList"
                                      << "" << 1 << "";
}

// The numbering of an invoice dated 20 December 2026: the list of last
// numbers says 6, the issued invoices of the year hold 40 (in March) and 3
// (that day), a stored bound may say more. The year is searched in windows
// of at most 31 days that leave no day out.
void TestInvoiceSend::numberingWalksTheYear()
{
    QFETCH(QString, known);
    QFETCH(QString, fault);
    QFETCH(QString, number);
    QFETCH(int, searches);
    QFETCH(QString, bound);
    Shop shop;
    auto& invoices = shop.portal.sim().invoices();
    invoices.setSeededNumbers(Json::parse(R"([{"tipoDocumento":"FA","numeroDocumento":"6/2026"}])"));
    invoices.seedIssued(QStringLiteral("40"), QDate(2026, 3, 15), {});
    invoices.seedIssued(QStringLiteral("3"), QDate(2026, 12, 20), {});
    invoices.seedIssued(QStringLiteral("90"), QDate(2025, 12, 31), {});
    auto& faults = shop.portal.sim().faults();
    faults.numberListStatus = fault.contains(QLatin1String("noList")) ? 500 : 0;
    faults.refuseSearchRange = fault.contains(QLatin1String("noSearch"));
    std::optional<PostRequestFatturaElettronica::IssuedBound> stored;
    if (!known.isEmpty()) {
        const QStringList parts = known.split(QLatin1Char(','));
        stored = {parts[0].toInt(), parts[1].toInt(), QDate::fromString(parts[2], Qt::ISODate)};
    }

    PortalClient& client = shop.portal.client();
    PortalSimHarness::wait(AuthService::authenticate(client));
    shop.portal.sim().clearRequests();
    PostRequestFatturaElettronica request(client.session());
    const QDate day(2026, 12, 20);
    if (number.isEmpty()) {
        const QString failure = PortalSimHarness::failureOf(request.getNextFatturaNumber({}, day, stored));
        QVERIFY2(failure.contains(QStringLiteral("Numero della fattura non determinabile")), qPrintable(failure));
        return;
    }
    const auto numbering = PortalSimHarness::wait(request.getNextFatturaNumber({}, day, stored));
    QCOMPARE(numbering.number, number);
    QCOMPARE(numbering.unread.isEmpty(), fault.isEmpty());

    // The windows, in order, end to end.
    static const QRegularExpression window(QStringLiteral("/dal/(\\d{8})/al/(\\d{8})$"));
    QList<QPair<QDate, QDate>> windows;
    for (const auto& r : shop.portal.sim().requests()) {
        if (!r.path.startsWith(issuedPrefix))
            continue;
        const auto match = window.match(QString::fromUtf8(r.path));
        QVERIFY(match.hasMatch());
        windows.append({QDate::fromString(match.captured(1), QStringLiteral("ddMMyyyy")),
            QDate::fromString(match.captured(2), QStringLiteral("ddMMyyyy"))});
    }
    QCOMPARE(windows.size(), searches);
    QCOMPARE(windows.first().first, stored && stored->year == 2026 ? stored->through : QDate(2026, 1, 1));
    if (bound.isEmpty()) {
        QVERIFY(!numbering.issued);
        return;
    }
    QCOMPARE(windows.last().second, day);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QVERIFY(windows[i].first <= windows[i].second);
        QVERIFY2(windows[i].first.daysTo(windows[i].second) <= 30, qPrintable(windows[i].first.toString()));
        if (i > 0)
            QCOMPARE(windows[i].first, windows[i - 1].second.addDays(1));
    }
    QVERIFY(numbering.issued);
    const QStringList parts = bound.split(QLatin1Char(','));
    QCOMPARE(numbering.issued->year, parts[0].toInt());
    QCOMPARE(numbering.issued->number, parts[1].toInt());
    QCOMPARE(numbering.issued->through, QDate::fromString(parts[2], Qt::ISODate));
}

QTEST_GUILESS_MAIN(TestInvoiceSend)
#include "test_invoice_send.moc"
