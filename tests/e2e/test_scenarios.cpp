#include "support/scenario_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Every file in tests/e2e/scenarios/ is one data row: a scenario played
// against the real application, the portal simulator and the virtual
// printers (the format is in tests/e2e/README.md). One row alone:
//   e2e_test_scenarios play:<file name without .json>
class TestScenarios : public QObject
{
    Q_OBJECT

private slots:
    void play_data()
    {
        QTest::addColumn<QString>("file");
        const QDir dir(QStringLiteral(LIRENZA_SOURCE_DIR "/tests/e2e/scenarios"));
        const auto files = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QFileInfo& f : files)
            QTest::newRow(qPrintable(f.completeBaseName())) << f.absoluteFilePath();
    }

    void play()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(),
            qPrintable(file + QStringLiteral(": ") + error.errorString()));
        const QJsonObject scenario = doc.object();
        if (scenario.contains(QLatin1String("disabled")))
            QSKIP(qPrintable(QStringLiteral("disabled: ") + scenario.value(QLatin1String("disabled")).toString()));

        ScenarioRunner runner(QStringLiteral(LIRENZA_APP_EXE));
        const bool passed = runner.run(scenario);
        if (!passed && !runner.skipReason().isEmpty())
            QSKIP(qPrintable(runner.skipReason()));
        // A scenario that shows a known fault of the application still runs:
        // it reports XFAIL while the fault is there and fails (XPASS) once it
        // is mended, so that the mark is removed.
        if (scenario.contains(QLatin1String("knownAppFault"))) {
            if (!passed)
                qInfo().noquote() << "Expected failure:" << runner.failure();
            QEXPECT_FAIL("", qPrintable(scenario.value(QLatin1String("knownAppFault")).toString()), Abort);
        }
        QVERIFY2(passed, qPrintable(runner.failure()));
    }
};

QTEST_GUILESS_MAIN(TestScenarios)
#include "test_scenarios.moc"
