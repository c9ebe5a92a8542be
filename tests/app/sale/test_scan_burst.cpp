#include "sale/scan_burst.h"

#include <QTest>

// Telling a scanner's burst from a person's typing by the time between keys.
class TestScanBurst : public QObject
{
    Q_OBJECT
private slots:
    void bursts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<qint64>>("times"); // one per key, then Enter
        QTest::addColumn<QString>("scan"); // empty: not a scan
        QTest::newRow("scanner") << "8001234" << QList<qint64>{0, 3, 6, 9, 12, 15, 18, 21} << "8001234";
        QTest::newRow("person") << "11111" << QList<qint64>{0, 180, 350, 520, 700, 900} << "";
        QTest::newRow("too short") << "123" << QList<qint64>{0, 2, 4, 6} << "";
        QTest::newRow("slow enter") << "11111" << QList<qint64>{0, 2, 4, 6, 8, 400} << "";
        // Typed letters before the burst are not part of it.
        QTest::newRow("after typing") << "co11111" << QList<qint64>{0, 200, 900, 902, 904, 906, 908, 910} << "11111";
        // A pause inside the digits: only the fast tail counts, and it is short.
        QTest::newRow("pause inside") << "11111" << QList<qint64>{0, 2, 4, 300, 302, 304} << "";
        QTest::newRow("letter inside") << "111a111" << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7} << "";
    }

    void bursts()
    {
        QFETCH(QString, keys);
        QFETCH(QList<qint64>, times);
        QFETCH(QString, scan);
        QCOMPARE(times.size(), keys.size() + 1);
        ScanBurst burst;
        for (qsizetype i = 0; i < keys.size(); ++i)
            burst.key(keys.at(i), times.at(i));
        const auto code = burst.enter(times.last());
        QCOMPARE(code.value_or(QString()), scan);
        // Enter consumes the burst: a second Enter is not a scan.
        QVERIFY(!burst.enter(times.last() + 1));
    }
};

QTEST_GUILESS_MAIN(TestScanBurst)
#include "test_scan_burst.moc"
