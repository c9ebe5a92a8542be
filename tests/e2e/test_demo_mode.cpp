#include "storage/preference_store.h"
#include "support/app_driver.h"
#include "support/keyring_secrets.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The admin state of the demo's own simulator; an empty object when it does not answer.
QJsonObject adminState(const QString& adminUrl)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(adminUrl + QStringLiteral("/admin/state")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    if (reply->error() != QNetworkReply::NoError)
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}
} // namespace

class TestDemoMode : public QObject
{
    Q_OBJECT

    QJsonValue get(AppDriver& app, const QString& name, const QString& prop)
    {
        return app
            .send({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("name"), name},
                {QStringLiteral("prop"), prop}})
            .value(QLatin1String("value"));
    }

private slots:
    // `lirenza --demo` on an empty data root: the child simulator certifies a
    // sale rung up from the default catalogue, and nothing lands in the real
    // data folder or under the real keyring service.
    void demoSaleIsCertifiedByTheChildSimulator()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString keyringProblem;
        const auto realBefore = readKeyringSecret(QStringLiteral("codiceFiscale"), &keyringProblem);
        const bool keyring = keyringProblem.isEmpty();
        if (keyring)
            removeKeyringSecret(QStringLiteral("codiceFiscale"), QStringLiteral("Lirenza-demo"));

        AppDriver app(QStringLiteral(LIRENZA_APP_EXE), root.path());
        app.setArguments({QStringLiteral("--demo")});
        // The simulator's CA is made with openssl during the start.
        app.setTimeScale(3);
        QVERIFY2(app.start(), qPrintable(app.collectOutput()));

        const QRegularExpression adminLine(QStringLiteral("amministrazione (http://127\\.0\\.0\\.1:\\d+)"));
        const auto match = adminLine.match(app.collectOutput());
        QVERIFY2(match.hasMatch(), qPrintable(app.output()));
        const QString admin = match.captured(1);
        QCOMPARE(adminState(admin).value(QLatin1String("documents")).toInt(), 0);

        QCOMPARE(get(app, QStringLiteral("demoMark"), QStringLiteral("visible")).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(get(app, QStringLiteral("companyNameLabel"), QStringLiteral("text")).toString(),
            QStringLiteral("Bar Dimostrativo"), 15000);

        QVERIFY(app.click(QStringLiteral("tabVendita")));
        QTRY_VERIFY_WITH_TIMEOUT(app.setText(QStringLiteral("barcodeField"), QStringLiteral("11111")), 15000);
        QVERIFY(app.invoke(QStringLiteral("barcodeField"), QStringLiteral("accepted"), {}));
        // The demo catalogue's 11111 is on several items: the cashier picks one.
        QTRY_VERIFY_WITH_TIMEOUT(
            get(app, QStringLiteral("scanChoiceDialog"), QStringLiteral("visible")).toBool(), 15000);
        QVERIFY(
            app.invoke(QStringLiteral("scanChoiceDialog"), QStringLiteral("pick"), {QStringLiteral("Cheeseburger")}));
        // Until it has closed, its modal shade takes the next taps.
        QTRY_VERIFY_WITH_TIMEOUT(
            !get(app, QStringLiteral("scanChoiceDialog"), QStringLiteral("visible")).toBool(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(get(app, QStringLiteral("cartTotal"), QStringLiteral("text")).toString(),
            QStringLiteral("Totale: €5.00"), 15000);
        QVERIFY(app.click(QStringLiteral("receiptButton")));
        QTRY_VERIFY_WITH_TIMEOUT(get(app, QStringLiteral("paymentDialog"), QStringLiteral("opened")).toBool(), 15000);
        QVERIFY(app.click(QStringLiteral("paymentTilePC")));
        QTRY_COMPARE_WITH_TIMEOUT(get(app, QStringLiteral("checkoutMessage"), QStringLiteral("text")).toString(),
            QStringLiteral("Scontrino inviato con successo!"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(get(app, QStringLiteral("dailyTotalLabel"), QStringLiteral("text")).toString(),
            QStringLiteral("Incasso: €5.00"), 15000);

        const QJsonObject state = adminState(admin);
        QCOMPARE(state.value(QLatin1String("documents")).toInt(), 1);
        // The portal knows the shop the receipts name: the same company, the
        // same fiscal code as the demo credentials.
        const QJsonObject fiscal = state.value(QLatin1String("fiscalData")).toObject();
        const QJsonObject identity = fiscal.value(QLatin1String("altriDatiIdentificativi")).toObject();
        QCOMPARE(identity.value(QLatin1String("denominazione")).toString(), QStringLiteral("Bar Dimostrativo"));
        QCOMPARE(identity.value(QLatin1String("cap")).toString(), QStringLiteral("20121"));
        QCOMPARE(identity.value(QLatin1String("comune")).toString(), QStringLiteral("Milano"));
        QCOMPARE(fiscal.value(QLatin1String("identificativiFiscali")).toObject().value(QLatin1String("codiceFiscale")),
            QJsonValue(QStringLiteral("DMOLRZ80A01F205X")));

        // The job sent to the virtual printer is on screen too, drawn from
        // its bytes, and the panel opened for it.
        QTRY_COMPARE_WITH_TIMEOUT(
            get(app, QStringLiteral("receiptPanelList"), QStringLiteral("count")).toInt(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            get(app, QStringLiteral("receiptPanel"), QStringLiteral("opened")).toBool(), true, 15000);
        QCOMPARE(get(app, QStringLiteral("receiptPanelButton"), QStringLiteral("visible")).toBool(), true);
        QStringList paper;
        for (const auto& v : get(app, QStringLiteral("receiptPaper"), QStringLiteral("texts")).toArray())
            paper << v.toString();
        QCOMPARE(paper.value(0), QStringLiteral("Bar Dimostrativo"));
        QVERIFY2(paper.contains(QStringLiteral("Totale: 5.00 EUR")), qPrintable(paper.join(QLatin1Char('|'))));
        QCOMPARE(paper.last(), QStringLiteral("<CUT>"));
        QCOMPARE(get(app, QStringLiteral("receiptPaper"), QStringLiteral("cutCount")).toInt(), 1);

        // Demo data below demo/, none beside it.
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("demo/AppData/prefs.sqlite"))));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("AppData"))));
        if (keyring) {
            QCOMPARE(readKeyringSecret(QStringLiteral("codiceFiscale"), nullptr, QStringLiteral("Lirenza-demo")),
                std::optional<QString>(QStringLiteral("DMOLRZ80A01F205X")));
            QCOMPARE(readKeyringSecret(QStringLiteral("codiceFiscale")), realBefore);
        }

        // The simulator ends with the application.
        QVERIFY2(app.stop(), qPrintable(app.output()));
        QVERIFY(adminState(admin).isEmpty());

        // A fresh demo folder starts with a year of closes for the yearly
        // summary, each marked as demo data; today's sale is not among them.
        PreferenceStore prefs(root.filePath(QStringLiteral("demo/AppData/prefs.sqlite")));
        const auto summaries = [&](const QString& key) {
            return QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8()).object();
        };
        const QDate today = QDate::currentDate();
        const QJsonObject running = summaries(QStringLiteral("daily_summaries"));
        const QJsonObject archived = summaries(QStringLiteral("archive_%1_daily_summaries").arg(today.year() - 1));
        // A year of closes less Sundays, split at New Year.
        QVERIFY(archived.size() + running.size() > 300);
        QVERIFY(!running.contains(today.toString(Qt::ISODate)));
        for (const QJsonObject& year : {running, archived})
            for (const QJsonValue& entry : year)
                QCOMPARE(entry.toObject().value(QLatin1String("demo")).toBool(), true);

        // Started again, the demo's portal still holds the sale.
        QVERIFY2(app.start(), qPrintable(app.collectOutput()));
        const auto again = adminLine.match(app.collectOutput().section(QStringLiteral("Lirenza: modalità"), -1));
        QVERIFY2(again.hasMatch(), qPrintable(app.output()));
        QCOMPARE(adminState(again.captured(1)).value(QLatin1String("documents")).toInt(), 1);
        QVERIFY2(app.stop(), qPrintable(app.output()));
    }
};

QTEST_GUILESS_MAIN(TestDemoMode)
#include "test_demo_mode.moc"
