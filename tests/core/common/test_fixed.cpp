/*
 * Checks the two rounding helpers for amounts: one formats a double with a fixed number of
 * decimals, the other rounds to the nearest 0.05. Each table of rows feeds the test function of
 * the same name, one run per row.
 */
#include "common/fixed.h"

#include <QTest>

class TestFixed : public QObject
{
    Q_OBJECT
private slots:
    void toFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // 0.125 has an exact binary form, so this is a true tie. The double nearest to 1.005 lies
        // slightly under it, so that row rounds down.
        QTest::newRow("exact half rounds away from zero") << 0.125 << 2 << "0.13";
        QTest::newRow("negative exact half") << -0.125 << 2 << "-0.13";
        QTest::newRow("1.005 is below the half") << 1.005 << 2 << "1.00";
        QTest::newRow("2.675 is below the half") << 2.675 << 2 << "2.67";
        QTest::newRow("padding to 8") << 1.2 << 8 << "1.20000000";
        QTest::newRow("padding to 2") << 9.4 << 2 << "9.40";
        QTest::newRow("9.995 is below the half") << 9.995 << 2 << "9.99";
        QTest::newRow("carry of an exact half") << 9.5 << 0 << "10";
        QTest::newRow("carry through nines") << 99.996 << 2 << "100.00";
        QTest::newRow("0.1 at 8") << 0.1 << 8 << "0.10000000";
        QTest::newRow("zero") << 0.0 << 2 << "0.00";
        QTest::newRow("tiny negative shows no sign") << -0.001 << 2 << "0.00";
        QTest::newRow("large") << 123456789.125 << 2 << "123456789.13";
        QTest::newRow("negative 8") << -5.5 << 8 << "-5.50000000";
    }
    void toFixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot of the same name hides the free function.
        QCOMPARE(::toFixed(value, decimals), expected);
    }

    void roundToFiveCents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("5.72 down") << 5.72 << 5.70;
        QTest::newRow("5.73 up") << 5.73 << 5.75;
        // 5.725 / 0.05 is 114.5, which goes up to 115 steps, or 5.75.
        QTest::newRow("5.725 half up") << 5.725 << 5.75;
        QTest::newRow("9.39") << 9.39 << 9.40;
        QTest::newRow("negative half away") << -0.025 << -0.05;
    }
    void roundToFiveCents()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, so the last bits may differ.
        QCOMPARE(::roundToFiveCents(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestFixed)
#include "test_fixed.moc"
