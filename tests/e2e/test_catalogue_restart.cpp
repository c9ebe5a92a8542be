#include "support/app_driver.h"
#include "support/keyring_secrets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// A category and an item added on the catalogue screen are still there after
// the application is closed and started again.
class TestCatalogueRestart : public QObject
{
    Q_OBJECT

private slots:
    void addedCatalogueSurvivesRestart()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("Documents"));
        AppDriver app(QStringLiteral(LIRENZA_APP_EXE), root.path());
        // A new till: no portal credentials left in the session's keyring by
        // an earlier test (with them, the start keeps the store as an
        // existing shop's and offers no setup).
        for (const char* key : {"codiceFiscale", "password", "codicePin", "partitaIVA"})
            removeKeyringSecret(QString::fromLatin1(key));

        QVERIFY2(app.start(), qPrintable(app.output()));
        // A new till opens its first-use setup; closing it leads home, and it
        // is not offered again.
        const auto shown = [&app](const char* name) {
            const QJsonObject answer = app.send({{"cmd", "exists"}, {"name", QString::fromLatin1(name)}});
            return answer.value("exists").toBool() && answer.value("visible").toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown("primaConfigurazionePage"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !app.send({{"cmd", "get"}, {"name", "navigator"}, {"prop", "busy"}}).value("value").toBool(), 15000);
        QVERIFY(app.click(QStringLiteral("setupCloseButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("primaConfigurazionePage"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !app.send({{"cmd", "get"}, {"name", "navigator"}, {"prop", "busy"}}).value("value").toBool(), 15000);
        // The home screen names what is missing until it is put away for this run.
        QTRY_VERIFY_WITH_TIMEOUT(shown("setupReminder"), 15000);
        QVERIFY(app.click(QStringLiteral("setupReminderDismiss")));
        QVERIFY(!shown("setupReminder"));
        QVERIFY(app.click(QStringLiteral("tabArticoli")));
        QVERIFY(app.click(QStringLiteral("tabAggiungi")));
        QVERIFY(app.setText(QStringLiteral("newCategoryField"), QStringLiteral("Acque Minerali")));
        QVERIFY(app.click(QStringLiteral("addCategoryButton")));
        QVERIFY(app.invoke(QStringLiteral("addCategoryChoice"), QStringLiteral("choose"),
            QJsonArray{QStringLiteral("Acque Minerali")}));
        QVERIFY(app.setText(QStringLiteral("newItemField"), QStringLiteral("Ferrarelle")));
        QVERIFY(app.setText(QStringLiteral("newPriceField"), QStringLiteral("0.8")));
        QVERIFY(app.setText(QStringLiteral("newBarcodeField"), QStringLiteral("8001234")));
        QVERIFY(app.click(QStringLiteral("addItemButton")));
        // The form empties once the item is in.
        QCOMPARE(app.send({{"cmd", "get"}, {"name", "newItemField"}, {"prop", "text"}}).value("value").toString(),
            QString());
        QVERIFY2(app.stop(), qPrintable(app.output()));

        QVERIFY2(app.start(), qPrintable(app.output()));
        // What is missing stays named on the home screen instead.
        QTRY_VERIFY_WITH_TIMEOUT(shown("setupReminder"), 15000);
        QVERIFY(!shown("primaConfigurazionePage"));
        QVERIFY(app.click(QStringLiteral("tabArticoli")));
        // "Lista" is the first tab; the new category sorts first.
        QTRY_COMPARE_WITH_TIMEOUT(
            app.texts(QStringLiteral("categoryHeader")).value(0), QStringLiteral("Acque Minerali"), 5000);
        QCOMPARE(app.texts(QStringLiteral("itemName")).value(0), QStringLiteral("Ferrarelle"));
        QCOMPARE(
            app.texts(QStringLiteral("itemDetail")).value(0), QStringLiteral("€0.80 | IVA: 22% | Barcode: 8001234"));
        // And the barcode search finds it alone.
        QVERIFY(app.setText(QStringLiteral("barcodeSearchField"), QStringLiteral("8001234")));
        QCOMPARE(app.texts(QStringLiteral("itemName")), QStringList{QStringLiteral("Ferrarelle")});
        QVERIFY2(app.stop(), qPrintable(app.output()));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRestart)
#include "test_catalogue_restart.moc"
