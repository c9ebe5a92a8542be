// Credentials, cookies and tokens never reach the error log or the console:
// a login with known secret values is driven through failures at every step
// with the application's own error hooks installed.
#include "common/app_error.h"
#include "portal/portal_log.h"
#include "portal/receipt_service.h"
#include "shell/app_bootstrap.h"
#include "storage/error_log.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <QTest>

namespace
{
QStringList g_console;
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_console.append(message);
}

const QString fiscalCode = QStringLiteral("ZZLEAK80A01H501Q");
const QString pin = QStringLiteral("99887766");
const QString password = QStringLiteral("Leak#Pass!777");
} // namespace

class TestSecretLeak : public QObject
{
    Q_OBJECT

private slots:
    void nothingSecretIsLoggedOrPrinted()
    {
        TestDataRoot root;
        PortalSimHarness portal(root.secure(), 1);
        auto& sim = portal.sim();
        sim.setCredentials(fiscalCode, pin, password);
        portal.storeSecret(QStringLiteral("codiceFiscale"), fiscalCode);
        portal.storeSecret(QStringLiteral("codicePin"), pin);
        portal.storeSecret(QStringLiteral("password"), password);
        portal.storeSecret(QStringLiteral("partitaIVA"), QStringLiteral("01234567897"));

        // The console goes through the application's hook (which also
        // writes warnings to the error log) into our capture.
        QtMessageHandler previous = qInstallMessageHandler(captureConsole);
        installErrorHooks();
        QLoggingCategory::setFilterRules(QStringLiteral("lirenza.portal.debug=true"));

        // As a screen would: run the operation, log what fails.
        auto run = [](auto task) {
            const QString failure = PortalSimHarness::failureOf(std::move(task));
            if (!failure.isEmpty())
                logErrorToFile(failure, std::nullopt);
        };
        const CartBucket cart = {{QStringLiteral("Caffè"), {1.2}}};
        const VatCodes codes = {{QStringLiteral("Caffè"), QStringLiteral("10%")}};

        run(ApiService::sendDC(portal.client(), cart, codes, QStringLiteral("PC"), QString()));
        run(ApiService::sendDC(portal.client(), cart, codes, QStringLiteral("XX"), QString()));
        for (int step = 0; step < 10; ++step) {
            sim.faults() = {};
            switch (step) {
            case 0:
                sim.faults().refuseLogin = true;
                break;
            case 1:
                sim.faults().missingLocation = true;
                break;
            case 2:
                sim.faults().endlessRedirects = true;
                break;
            case 3:
                sim.faults().dropTokenHeaders = true;
                break;
            case 4:
                sim.faults().dropXToken = true;
                break;
            case 5:
                sim.faults().serviceStatus = 406;
                break;
            case 6:
                sim.faults().serviceStatus = 500;
                break;
            case 7:
                sim.faults().malformedJson = true;
                break;
            case 8:
                sim.faults().delayMs = 1500;
                break;
            default:
                qputenv("LIRENZA_PORTAL_CA_FILE", "");
                break;
            }
            run(ReceiptService::getPage(portal.client()));
            run(ReceiptService::searchReceipts(
                portal.client(), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-05")));
            run(ReceiptService::annullaDC(portal.client(),
                OrderedJson::parse(
                    R"({"idtrx":"1","datiTrasmissione":{"numeroProgressivo":"N","formato":"DCW10"},"documentoCommerciale":{"importoTotaleIva":"0"}})")));
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        // Every secret value the portal handed out or received.
        QSet<QString> secrets = {fiscalCode, pin, password};
        for (const auto& r : sim.requests()) {
            for (const char* name : {"JSESSIONID", "ID", "USER_UUID", "SogeiToken", "cookieutentee0334", "FATSC"}) {
                const QByteArray value = r.cookie(name);
                if (value.size() > 4)
                    secrets.insert(QString::fromLatin1(value));
            }
            for (const char* header : {"x-token", "x-b2bcookie"}) {
                if (r.header(header).size() > 4)
                    secrets.insert(QString::fromLatin1(r.header(header)));
            }
            if (r.queryValue(QStringLiteral("p_auth")).size() > 4)
                secrets.insert(r.queryValue(QStringLiteral("p_auth")));
        }
        QVERIFY(secrets.size() > 10);

        const QString log = readTextFile(errorLogPath());
        const QString console = g_console.join(QLatin1Char('\n'));
        // The failures did reach both places.
        QVERIFY(log.contains(QStringLiteral("Controllare le credenziali")));
        QVERIFY(log.contains(QStringLiteral("Too many redirects")));
        QVERIFY(log.contains(QStringLiteral("Il portale non ha risposto")));
        QVERIFY(console.contains(QStringLiteral("No Location header")));
        for (const QString& secret : secrets) {
            QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("error log leaks a secret")));
            QVERIFY2(!console.contains(secret), qPrintable(QStringLiteral("console leaks a secret")));
        }
    }
};

QTEST_MAIN(TestSecretLeak)
#include "test_secret_leak.moc"
