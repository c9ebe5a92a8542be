#include "support/app_driver.h"
#include "support/keyring_secrets.h"
#include "support/prefs_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
bool shown(AppDriver& app, const QString& name)
{
    const QJsonObject answer = app.send({{"cmd", "exists"}, {"name", name}});
    return answer.value("exists").toBool() && answer.value("visible").toBool();
}

QJsonValue get(AppDriver& app, const QString& name, const QString& prop)
{
    return app.send({{"cmd", "get"}, {"name", name}, {"prop", prop}}).value("value");
}

bool settled(AppDriver& app)
{
    return !get(app, QStringLiteral("navigator"), QStringLiteral("busy")).toBool();
}

// The yearly summary as the owner sees it: the year shown, each month's
// total and the cumulative line.
QStringList yearlySummary(AppDriver& app)
{
    QStringList seen;
    if (!app.click(QStringLiteral("tabProfilo"))
        || !QTest::qWaitFor([&] { return shown(app, QStringLiteral("profileEntry1")) && settled(app); }, 15000)) {
        app.send({{"cmd", "grab"}, {"path", QDir::temp().filePath(QStringLiteral("lirenza-backup-e2e.png"))}});
        return {QStringLiteral("profile tab not shown")};
    }
    if (!app.click(QStringLiteral("profileEntry1")))
        return {QStringLiteral("company page not opened")};
    if (!QTest::qWaitFor([&] { return shown(app, QStringLiteral("riepilogoAnnualeButton")) && settled(app); }, 15000))
        return {QStringLiteral("company page not shown")};
    seen << app.texts(QStringLiteral("cumulativeLabel"));
    if (!app.click(QStringLiteral("riepilogoAnnualeButton"))
        || !QTest::qWaitFor([&] { return shown(app, QStringLiteral("yearBox")); }, 15000))
        return {QStringLiteral("summary not shown")};
    seen << QStringLiteral("%1 anni").arg(get(app, QStringLiteral("yearBox"), QStringLiteral("count")).toInt());
    seen << get(app, QStringLiteral("yearBox"), QStringLiteral("displayText")).toString();
    seen << app.texts(QStringLiteral("monthTotal"));
    return seen;
}
} // namespace

// A shop's whole backup made with "Backup adesso", restored on a new till
// through its first setup: after the restart the new till shows the same
// year of closes.
class TestShopBackup : public QObject
{
    Q_OBJECT

private slots:
    void backupNowThenRestoreOnANewTill()
    {
        QTemporaryDir shopRoot, newRoot;
        QVERIFY(shopRoot.isValid() && newRoot.isValid());
        QString backupFile;
        QStringList before;
        {
            // The demo shop: a catalogue and a year of closed days.
            removeKeyringSecret(QStringLiteral("codiceFiscale"), QStringLiteral("Lirenza-demo"));
            AppDriver shop(QStringLiteral(LIRENZA_APP_EXE), shopRoot.path());
            shop.setArguments({QStringLiteral("--demo")});
            QVERIFY2(shop.start(), qPrintable(shop.output()));
            QTRY_VERIFY_WITH_TIMEOUT(settled(shop), 15000);
            before = yearlySummary(shop);
            QVERIFY2(before.size() > 3, qPrintable(before.join(QLatin1Char('\n'))));
            QVERIFY(shop.click(QStringLiteral("summaryCloseButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!shown(shop, QStringLiteral("yearBox")), 15000);
            QVERIFY(shop.click(QStringLiteral("backButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!shown(shop, QStringLiteral("datiAziendaPage")) && settled(shop), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(shown(shop, QStringLiteral("profileEntry6")), 15000);
            QVERIFY(shop.click(QStringLiteral("profileEntry6"))); // "Backup adesso"
            QTRY_VERIFY_WITH_TIMEOUT(shop.texts(QStringLiteral("backupOutcomeLabel"))
                                         .value(0)
                                         .startsWith(QStringLiteral("Backup salvato: ")),
                30000);
            backupFile = shop.texts(QStringLiteral("backupOutcomeLabel")).value(0).mid(16);
            QVERIFY2(QFileInfo(backupFile).isFile(), qPrintable(backupFile));
            QVERIFY2(shop.stop(), qPrintable(shop.output()));
        }

        // A new till: its first setup offers the restore.
        for (const char* key : {"codiceFiscale", "password", "codicePin", "partitaIVA", "ragioneSociale"})
            removeKeyringSecret(QString::fromLatin1(key));
        AppDriver till(QStringLiteral(LIRENZA_APP_EXE), newRoot.path());
        QVERIFY2(till.start(), qPrintable(till.output()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(till, QStringLiteral("primaConfigurazionePage")) && settled(till), 15000);
        QVERIFY(till.click(QStringLiteral("setupRestoreButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(till, QStringLiteral("restoreFileField")) && settled(till), 15000);
        QVERIFY(till.setText(QStringLiteral("restoreFileField"), backupFile));
        QVERIFY(till.click(QStringLiteral("restoreReadButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(till, QStringLiteral("restoreSummaryLabel")), 30000);
        const QString summary = till.texts(QStringLiteral("restoreSummaryLabel")).value(0);
        QVERIFY2(summary.startsWith(QStringLiteral("Backup del ")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Giornate chiuse: ")), qPrintable(summary));
        QVERIFY(till.click(QStringLiteral("restoreButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(till, QStringLiteral("restoreConfirmButton")), 15000);
        QVERIFY(till.click(QStringLiteral("restoreConfirmButton")));
        // The till ends this run; the next one starts on the restored data.
        QCOMPARE(till.waitForExit(30000), 0);
        QVERIFY(till.collectOutput().contains(QStringLiteral("Lirenza si riavvia sul backup ripristinato.")));
        QVERIFY2(till.start(), qPrintable(till.output()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(till, QStringLiteral("restoredOkButton")), 15000);
        QVERIFY2(till.texts(QStringLiteral("restoredNoticeLabel")).value(0).contains(QStringLiteral("ripristinato")),
            qPrintable(till.texts(QStringLiteral("restoredNoticeLabel")).value(0)));
        QVERIFY(till.click(QStringLiteral("restoredOkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(till, QStringLiteral("restoredOkButton")) && settled(till), 15000);
        const QStringList after = yearlySummary(till);
        QVERIFY2(after.size() > 1, qPrintable(after.join(QLatin1Char('\n'))));
        QCOMPARE(after, before);
        // The data the new till had is kept aside, not lost.
        QVERIFY(!QDir(newRoot.filePath(QStringLiteral("AppData")))
                     .entryList({QStringLiteral("prefs.sqlite.prima-del-ripristino-*")}, QDir::Files)
                     .isEmpty());
        QVERIFY2(till.stop(), qPrintable(till.output()));
        // The years the summary offers besides this one hold the same closes.
        for (const QString& key : {QStringLiteral("archive_2026_daily_summaries"), QStringLiteral("daily_summaries"),
                 QStringLiteral("corrispettivo_cumulativo")}) {
            const auto shopRow = PrefsReader::read(shopRoot.filePath(QStringLiteral("demo/AppData/prefs.sqlite")), key);
            const auto tillRow = PrefsReader::read(newRoot.filePath(QStringLiteral("AppData/prefs.sqlite")), key);
            QVERIFY2(shopRow.has_value() == tillRow.has_value(), qPrintable(key));
            if (shopRow)
                QCOMPARE(tillRow->value, shopRow->value);
        }
    }
};

QTEST_GUILESS_MAIN(TestShopBackup)
#include "test_shop_backup.moc"
