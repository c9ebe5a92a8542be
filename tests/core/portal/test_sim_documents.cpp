// The simulated portal's document archive in a file: a portal started again
// on the same file (as the demo does at each start) finds the documents it
// kept and goes on numbering after them.
#include "portal_simulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using PortalSim::Json;
using PortalSim::PortalSimulator;

namespace
{
Json sale(const char* total)
{
    return {{"dataOra", "02/01/2027"}, {"ammontareComplessivo", total},
        {"elementiContabili", Json::array({{{"descrizioneProdotto", "Caffè"}, {"totale", total}}})}};
}
} // namespace

class TestSimDocuments : public QObject
{
    Q_OBJECT

private slots:
    void documentsAndNumberingSurviveARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("documents.json"));
        const QDateTime when(QDate(2027, 1, 2), QTime(9, 30, 15, 250));
        {
            PortalSimulator first;
            QVERIFY2(first.keepDocumentsIn(file), qPrintable(first.errorString()));
            QVERIFY(first.documents().isEmpty());
            first.seedDocument(sale("1.20000000"), when);
            first.seedDocument(sale("4.50000000"), when.addSecs(60)).annulli = QStringLiteral("A");
            // A change after the seeding is written by the portal's own flows
            // (a void); here a third document writes the file again.
            first.seedDocument(sale("0.99000000"), when.addSecs(120));
        }
        PortalSimulator second;
        QVERIFY2(second.keepDocumentsIn(file), qPrintable(second.errorString()));
        QCOMPARE(second.documents().size(), 3);
        const auto& kept = second.documents().at(1);
        QCOMPARE(kept.idtrx, QStringLiteral("151000002"));
        QCOMPARE(kept.numeroProgressivo, QStringLiteral("DCW2027/5111-0002"));
        QCOMPARE(kept.date, when.addSecs(60));
        QCOMPARE(kept.annulli, QStringLiteral("A"));
        QCOMPARE(kept.tipoOperazione, QStringLiteral("V"));
        QCOMPARE(kept.ammontareComplessivo, 4.5);
        QVERIFY(kept.documentoCommerciale == sale("4.50000000"));

        const auto& next = second.seedDocument(sale("2.00000000"), when.addDays(1));
        QCOMPARE(next.idtrx, QStringLiteral("151000004"));
        QCOMPARE(next.numeroProgressivo, QStringLiteral("DCW2027/5111-0004"));
    }

    // A file that does not read is refused and left as it is: the portal
    // does not start over on top of a damaged archive.
    void unreadableFileIsRefusedAndKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("documents.json"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"counter\": 2, \"documents\": [");
        }
        PortalSimulator sim;
        QVERIFY(!sim.keepDocumentsIn(file));
        QVERIFY(sim.errorString().contains(file));
        sim.seedDocument(sale("1.00000000"), QDateTime::currentDateTime());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{\"counter\": 2, \"documents\": ["));
    }
};

QTEST_GUILESS_MAIN(TestSimDocuments)
#include "test_sim_documents.moc"
