// Wrong answers from the portal, against the simulator over TLS, through the
// operations the owner starts: a search, a sale, a void and an invoice. Each
// wrong answer gives a clear message and loses nothing: a sale waits in the
// queue, a void or an invoice is never reported as done, and once the portal
// answers again each document is on the portal exactly once.
#include "archive/receipt.h"
#include "archive/void_journal.h"
#include "catalogue/catalogue.h"
#include "invoices/fattura.h"
#include "invoices/invoice_service.h"
#include "portal/body_decoding.h"
#include "portal/receipt_service.h"
#include "sales/sale_context.h"
#include "sales/sale_journal.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/client_samples.h"
#include "support/portal_sim_harness.h"
#include "support/scripted_screens.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <deque>
#include <zlib.h>

namespace
{
using Json = nlohmann::ordered_json;
const QByteArray documentsPath = "/ser/api/documenti/v1/doc/documenti/";
const QByteArray invoicePath = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
// The client's bound on each request where a row is about it: the slow
// portal answers past it. The other rows get a generous one, so that a
// loaded machine does not turn their wrong answer into a missing one; the
// 50 MB rows a wider one still, since sending the body alone takes time.
constexpr int kTimeoutSeconds = 2;
constexpr int kUsualTimeoutSeconds = 30;
constexpr int kHugeTimeoutSeconds = 60;

// Turns one wrong answer on. "wrongCertificate" acts on the connection, the
// others on the answers to the service calls.
void spoil(PortalSim::Faults& faults, const QString& kind)
{
    if (kind == QLatin1String("web page"))
        faults.htmlAnswers = true;
    else if (kind == QLatin1String("empty 200"))
        faults.emptyAnswers = true;
    else if (kind == QLatin1String("truncated gzip"))
        faults.truncatedGzip = true;
    else if (kind == QLatin1String("50 MB body"))
        faults.hugeAnswerMb = 50;
    else if (kind == QLatin1String("50 MB unpacked from gzip")) {
        faults.hugeAnswerMb = 50;
        faults.gzip = true;
    } else if (kind == QLatin1String("redirect loop"))
        faults.redirectLoop = true;
    else if (kind == QLatin1String("wrong CA"))
        faults.wrongCertificate = true;
    else if (kind == QLatin1String("too slow"))
        faults.delayMs = (kTimeoutSeconds + 3) * 1000;
    else
        qFatal("unknown wrong answer %s", qPrintable(kind));
}

// The message each wrong answer gives (a part of it).
void addHostileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("timeout");
    const QString tooLarge = BodyDecoding::tooLargeText();
    const int usual = kUsualTimeoutSeconds;
    const QString late = QStringLiteral("Il portale non ha risposto entro %1 secondi").arg(kTimeoutSeconds);
    QTest::newRow("web page") << "web page"
                              << "pagina web invece dei dati" << usual;
    QTest::newRow("empty 200") << "empty 200"
                               << "Il portale ha risposto senza dati" << usual;
    QTest::newRow("truncated gzip") << "truncated gzip"
                                    << "Risposta compressa non leggibile (gzip)" << usual;
    QTest::newRow("50 MB body") << "50 MB body" << tooLarge << kHugeTimeoutSeconds;
    QTest::newRow("50 MB unpacked from gzip") << "50 MB unpacked from gzip" << tooLarge << kHugeTimeoutSeconds;
    QTest::newRow("redirect loop") << "redirect loop"
                                   << "rimanda ad altre pagine invece di rispondere" << usual;
    QTest::newRow("wrong CA") << "wrong CA"
                              << "il certificato del portale non è valido" << usual;
    QTest::newRow("too slow") << "too slow" << late << kTimeoutSeconds;
}

// Spoils the answers from the moment the portal receives the request of that
// method and path (before it acts on it), so the portal holds what was asked
// and the answer is what goes wrong. A wrong certificate starts at once: no
// request gets through.
void spoilFrom(PortalSim::PortalSimulator& sim, const QString& kind, QByteArray method, QByteArray path)
{
    if (kind == QLatin1String("wrong CA")) {
        spoil(sim.faults(), kind);
        return;
    }
    auto armed = std::make_shared<bool>(true);
    QObject::connect(
        &sim, &PortalSim::PortalSimulator::requestReceived, &sim, [=, &sim](const QByteArray& m, const QByteArray& p) {
            if (*armed && m == method && p == path) {
                *armed = false;
                spoil(sim.faults(), kind);
            }
        });
}

// A TLS peer with the simulator's certificate that reads each request and
// closes the connection without answering: the HTTP client fails in its own
// (English) words after the connection was made.
class ClosingPeer : public QTcpServer
{
public:
    ClosingPeer()
    {
        const QString dir = PortalSim::PortalSimulator::defaultCertDir();
        m_chain = QSslCertificate::fromPath(dir + QStringLiteral("/server.pem"));
        QFile key(dir + QStringLiteral("/server.key"));
        if (m_chain.isEmpty() || !key.open(QIODevice::ReadOnly))
            qFatal("no server certificate in %s", qPrintable(dir));
        const QByteArray pem = key.readAll();
        m_key = QSslKey(pem, QSsl::Ec);
        if (m_key.isNull())
            m_key = QSslKey(pem, QSsl::Rsa);
        if (!listen(QHostAddress::LocalHost, 0))
            qFatal("the closing peer cannot listen");
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificateChain(m_chain);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
};

struct Shop : TestShop {
    // The clients the invoice picker offers.
    QList<Client> clients{sampleFullClient()};

    explicit Shop(int timeoutSeconds)
        : TestShop(nullptr, timeoutSeconds)
    {
        portal.storeSecret(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport"));
        // A till with its receipt printer chosen (the system's).
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("USB"));
        catalogue().addNewCategory(QStringLiteral("Bar"));
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 4.50, QStringLiteral("22%"), 0);
        useScreens();
        sale().invoices().setClientSource([this] { return clients; });
        sale().invoices().setUrlOpener([](const QUrl&) { return true; });
        sale().recoverAtStart();
    }

    PortalSim::PortalSimulator& sim() { return portal.sim(); }
    int requests(const QByteArray& method, const QByteArray& path)
    {
        int n = 0;
        for (const auto& r : sim().requestsTo(path))
            n += r.method == method;
        return n;
    }
    int documents(const char* tipoOperazione)
    {
        int n = 0;
        for (const auto& d : sim().documents())
            n += d.tipoOperazione == QLatin1String(tipoOperazione);
        return n;
    }
    Json details(const char* key)
    {
        return Json::parse(prefs().getString(QString::fromLatin1(key)).value_or("{}").toStdString());
    }
    // A sale of 4.50 certified directly on the portal (not in the takings).
    Receipt certifiedSale()
    {
        const CartBucket bucket{{QStringLiteral("Panino"), {4.50}}};
        const VatCodes codes{{QStringLiteral("Panino"), QStringLiteral("22%")}};
        const Json answer
            = PortalSimHarness::wait(ReceiptService::sendDC(portal.client(), bucket, codes, QStringLiteral("PC"), {}));
        if (answer.value("esito", false) != true)
            qFatal("the sale was not certified: %s", answer.dump().c_str());
        const Json found = PortalSimHarness::wait(
            ApiService::searchByNumber(portal.client(), sim().documents().last().numeroProgressivo));
        return Receipt::fromJson(found.at("elencoRisultati").at(0));
    }
};

bool near(const Json& value, double expected)
{
    return value.is_number() && qAbs(value.get<double>() - expected) < 1e-9;
}
} // namespace

class TestHostilePortal : public QObject
{
    Q_OBJECT

private slots:
    // A search shows the message and keeps what it had; once the portal
    // answers well the same search works again.
    void searchShowsTheReason_data() { addHostileRows(); }
    void searchShowsTheReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, timeout);
        Shop shop(timeout);
        shop.certifiedSale();
        shop.sale().archive().setStartDate(QDate::currentDate());
        shop.sale().archive().setEndDate(QDate::currentDate());
        QCOMPARE(PortalSimHarness::wait(shop.sale().archive().searchReceipts()), QString());
        QCOMPARE(shop.sale().archive().rangeResults().size(), 1);

        spoil(shop.sim().faults(), kind);
        const QString shown = PortalSimHarness::wait(shop.sale().archive().searchReceipts());
        QVERIFY2(shown.startsWith(QStringLiteral("Errore: ")) && shown.contains(message), qPrintable(shown));
        QCOMPARE(shop.sale().archive().rangeResults().size(), 1);

        shop.sim().faults() = {};
        QCOMPARE(PortalSimHarness::wait(shop.sale().archive().searchReceipts()), QString());
        QCOMPARE(shop.sale().archive().rangeResults().size(), 1);
    }

    // The sale leaves the cart for the queue, is never posted a second
    // time, and goes into the takings once the portal answers again.
    void saleWaitsAndCountsOnce_data() { addHostileRows(); }
    void saleWaitsAndCountsOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, timeout);
        Shop shop(timeout);
        const bool reachable = kind != QLatin1String("wrong CA");
        spoilFrom(shop.sim(), kind, "POST", documentsPath);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        PortalSimHarness::wait(shop.sale().checkout().checkout(false));

        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.documents("V"), reachable ? 1 : 0);
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(!SaleJournal(shop.prefs()).current());
        if (reachable) {
            // The portal holds it: marked as posted, to be looked for.
            QVERIFY(shop.sale().unsentQueue().receipts()[0].postedAt);
            QCOMPARE(shop.ui.messages.size(), 1);
            QVERIFY2(shop.ui.messages[0].startsWith(QStringLiteral("!Risposta del portale non ricevuta")),
                qPrintable(shop.ui.messages[0]));
            const QString log = readTextFile(errorLogPath());
            QVERIFY2(log.contains(message), qPrintable(log));
        } else {
            QVERIFY(!shop.sale().unsentQueue().receipts()[0].postedAt);
            QCOMPARE(shop.ui.messages,
                QStringList({QStringLiteral("Scontrino salvato localmente"),
                    QStringLiteral("!Portale non raggiungibile: scontrino salvato, verrà inviato più tardi")}));
        }

        shop.sim().faults() = {};
        shop.ui.messages.clear();
        PortalSimHarness::wait(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.documents("V"), 1);
        QCOMPARE(shop.requests("POST", documentsPath), 1);
        const Json payments = shop.details("daily_payment_details");
        QCOMPARE(payments.size(), 1u);
        QVERIFY2(near(payments["Contanti"], 4.50), payments.dump().c_str());
    }

    // Wrong answers to the calls ahead of the post, and a connection the
    // portal drops: the cashier reads what failed and what to do, never the
    // JSON reader's or the HTTP client's own words, which go to the error
    // log. Texts of our own keep their prefixes. Nothing is certified, the
    // sale stays in the cart, a queued one stays queued, and both go once
    // the portal answers again.
    void counterMessageSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failed"); // what failed, as shown
        QTest::addColumn<QString>("toDo");
        QTest::addColumn<QString>("logged"); // the library's words, in the log only
        const QString unexpected = QStringLiteral("Il portale ha risposto in modo inatteso");
        const QString later = QStringLiteral("Riprovare tra qualche minuto.");
        QTest::newRow("x-token missing") << "dropXToken" << unexpected << later
                                         << "[json.exception.out_of_range.403] key 'identificativiFiscali' not found";
        QTest::newRow("malformed JSON") << "malformedJson" << unexpected << later << "[json.exception.parse_error.101]";
        QTest::newRow("status 500") << "serviceStatus=500" << unexpected << later << "last read: 'I'";
        QTest::newRow("status 406") << "serviceStatus=406" << unexpected << later << "Decoded JSON is empty";
        QTest::newRow("connection dropped")
            << "closing peer" << QStringLiteral("Il collegamento con il portale si è interrotto")
            << QStringLiteral("Controllare la connessione a internet e riprovare.") << "Connection closed";
        // Our own words: shown as they are, with every prefix.
        QTest::newRow("web page") << "htmlAnswers"
                                  << "Exception: Exception: Error: Exception: Il portale ha risposto con una pagina "
                                     "web invece dei dati, forse è in manutenzione. Riprovare più tardi"
                                  << ""
                                  << "";
    }
    void counterMessageSaysWhatFailed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failed);
        QFETCH(QString, toDo);
        QFETCH(QString, logged);
        Shop shop(kUsualTimeoutSeconds);
        std::unique_ptr<ClosingPeer> peer;
        const QByteArray portalHost = qgetenv("LIRENZA_PORTAL_HOST");
        const auto spoilPortal = [&] {
            PortalSim::Faults& faults = shop.sim().faults();
            if (fault == QLatin1String("closing peer")) {
                peer = std::make_unique<ClosingPeer>();
                qputenv("LIRENZA_PORTAL_HOST", "127.0.0.1:" + QByteArray::number(peer->serverPort()));
            } else if (fault.contains(QLatin1Char('='))) {
                const int value = fault.section(QLatin1Char('='), 1).toInt();
                QCOMPARE(faults.set(fault.section(QLatin1Char('='), 0, 0).toStdString(), value), QString());
            } else {
                QCOMPARE(faults.set(fault.toStdString(), true), QString());
            }
        };
        const auto shown = [&](const QString& consequence) {
            return toDo.isEmpty() ? failed : failed + QStringLiteral(": ") + consequence + QStringLiteral(". ") + toDo;
        };
        spoilPortal();
        if (QTest::currentTestFailed())
            return;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        PortalSimHarness::wait(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.ui.messages, QStringList{"!" + shown(QStringLiteral("la vendita non è stata certificata"))});
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.requests("POST", documentsPath), 0);
        QVERIFY(shop.sim().documents().isEmpty());
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(!SaleJournal(shop.prefs()).current());
        const QString log = readTextFile(errorLogPath());
        QVERIFY2(log.contains(logged), qPrintable(log));

        // A queued receipt sent while the portal still answers so.
        shop.sale().checkout().storeUnsentReceipt(QStringLiteral("Contanti"));
        shop.sale().cart().clearCart();
        shop.ui.messages.clear();
        PortalSimHarness::wait(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.ui.messages,
            QStringList{"!Errore! "
                + shown(QStringLiteral("lo scontrino non è stato certificato e resta tra gli scontrini non inviati"))});
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QVERIFY(!shop.sale().unsentQueue().receipts()[0].postedAt);
        QCOMPARE(shop.requests("POST", documentsPath), 0);

        shop.sim().faults() = {};
        peer.reset();
        qputenv("LIRENZA_PORTAL_HOST", portalHost);
        PortalSimHarness::wait(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.documents("V"), 1);
        QVERIFY(near(shop.details("daily_payment_details")["Contanti"], 4.50));
    }

    // The void is not reported as done: it stays in the journal to be
    // looked for, and the takings follow what the portal holds, once.
    void voidIsVerifiedBeforeAnything_data() { addHostileRows(); }
    void voidIsVerifiedBeforeAnything()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, timeout);
        Shop shop(timeout);
        const Receipt receipt = shop.certifiedSale();
        const bool reachable = kind != QLatin1String("wrong CA");
        spoilFrom(shop.sim(), kind, "POST", documentsPath);
        const auto result = PortalSimHarness::wait(shop.sale().voids().voidReceipt(receipt));

        QCOMPARE(result.outcome, VoidService::Outcome::Failed);
        QVERIFY2(result.message.startsWith(QStringLiteral("Errore durante annullamento: "))
                && result.message.contains(message),
            qPrintable(result.message));
        QVERIFY(shop.details("daily_payment_details").empty());
        VoidJournal journal(shop.prefs());
        QCOMPARE(shop.documents("A"), reachable ? 1 : 0);
        if (reachable) {
            QVERIFY2(result.message.endsWith(QStringLiteral("Annullamento da verificare sul portale.")),
                qPrintable(result.message));
            QCOMPARE(journal.entry(receipt.idtrx)->stage, QStringLiteral("posting"));
            // Asked again meanwhile: refused, nothing sent.
            const auto again = PortalSimHarness::wait(shop.sale().voids().voidReceipt(receipt));
            QCOMPARE(again.outcome, VoidService::Outcome::Refused);
            QCOMPARE(shop.requests("POST", documentsPath), 2);
        } else {
            QVERIFY(journal.isEmpty());
        }

        shop.sim().faults() = {};
        PortalSimHarness::wait(shop.sale().voids().reconcilePending());
        QVERIFY(journal.isEmpty());
        if (reachable) {
            const Json payments = shop.details("daily_payment_details");
            QVERIFY2(payments.size() == 1 && near(payments["Contanti"], -4.50), payments.dump().c_str());
        } else {
            QVERIFY(shop.details("daily_payment_details").empty());
        }
        PortalSimHarness::wait(shop.sale().voids().reconcilePending());
        QCOMPARE(shop.documents("A"), reachable ? 1 : 0);
        QCOMPARE(shop.requests("POST", documentsPath), reachable ? 2 : 1);
    }

    // The invoice is not reported as sent nor recorded as transmitted: one
    // the portal may hold is set aside for verification, its number kept,
    // and recorded once the portal lists it.
    void invoiceIsNotReportedSent_data() { addHostileRows(); }
    void invoiceIsNotReportedSent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, timeout);
        if (kind == QLatin1String("web page") || kind == QLatin1String("empty 200"))
            message = QStringLiteral("il portale ha risposto senza dati leggibili (HTTP 200)");
        Shop shop(timeout);
        const bool reachable = kind != QLatin1String("wrong CA");
        spoilFrom(shop.sim(), kind, "PUT", invoicePath);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        PortalSimHarness::wait(shop.sale().checkout().checkout(true));

        QCOMPARE(shop.ui.sentDialogs, 0);
        QCOMPARE(shop.ui.messages.size(), 1);
        // Never left: not sent. Left without an answer the portal could be
        // asked about: to verify, never "not sent"; the text goes to the log.
        if (reachable) {
            QVERIFY2(shop.ui.messages[0].startsWith(QStringLiteral("!Fattura n. 1 da verificare"))
                    && !shop.ui.messages[0].contains(QStringLiteral("non inviata")),
                qPrintable(shop.ui.messages[0]));
            QVERIFY2(readTextFile(errorLogPath()).contains(message), qPrintable(readTextFile(errorLogPath())));
        } else {
            QVERIFY2(shop.ui.messages[0].startsWith(QStringLiteral("!Fattura non inviata: "))
                    && shop.ui.messages[0].contains(message),
                qPrintable(shop.ui.messages[0]));
        }
        QVERIFY(loadFattureTrasmesse(shop.prefs()).isEmpty());
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QCOMPARE(shop.requests("PUT", invoicePath), reachable ? 1 : 0);
        QCOMPARE(shop.sale().invoices().journal().toVerify().size(), reachable ? 1 : 0);
        QVERIFY(!shop.sale().invoices().journal().current());
        if (!reachable)
            return;

        // The portal answers again, but its list lags behind and its search
        // is refused: its silence proves nothing and the invoice stays to
        // verify.
        shop.sim().faults() = {};
        shop.sim().faults().numberListLag = 1;
        shop.sim().faults().refuseSearchRange = true;
        PortalSimHarness::wait(shop.sale().invoices().reconcilePending());
        QCOMPARE(shop.sale().invoices().journal().toVerify().size(), 1);
        QVERIFY(loadFattureTrasmesse(shop.prefs()).isEmpty());
        // Among the issued invoices of its day: recorded as transmitted once,
        // under its own number.
        shop.sim().faults().refuseSearchRange = false;
        PortalSimHarness::wait(shop.sale().invoices().reconcilePending());
        QCOMPARE(shop.sale().invoices().journal().toVerify().size(), 0);
        const QList<Fattura> recorded = loadFattureTrasmesse(shop.prefs());
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded[0].numeroFattura, QStringLiteral("1"));
        PortalSimHarness::wait(shop.sale().invoices().reconcilePending());
        QCOMPARE(loadFattureTrasmesse(shop.prefs()).size(), 1);
        QCOMPARE(shop.requests("PUT", invoicePath), 1);
    }

    // The body bound holds for what a small body unpacks to: a deflate body
    // past it is refused, one of just the bound is read.
    void unpackingIsBounded()
    {
        const QByteArray big(BodyDecoding::maxBodyBytes + 1, ' ');
        z_stream stream{};
        QVERIFY(deflateInit(&stream, Z_BEST_COMPRESSION) == Z_OK);
        QByteArray packed(qsizetype(deflateBound(&stream, uLong(big.size()))), Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(big.constData()));
        stream.avail_in = uInt(big.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        QCOMPARE(deflate(&stream, Z_FINISH), Z_STREAM_END);
        packed.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        try {
            BodyDecoding::decodeContent(packed, "deflate");
            QFAIL("a body unpacking past the bound was read");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), BodyDecoding::tooLargeText());
        }
        const QByteArray fits(BodyDecoding::maxBodyBytes, 'x');
        QCOMPARE(BodyDecoding::decodeContent(qCompress(fits).mid(4), "deflate").size(), fits.size());
    }
};

QTEST_GUILESS_MAIN(TestHostilePortal)
#include "test_hostile_portal.moc"
