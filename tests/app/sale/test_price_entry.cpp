#include "sale/mobile_pos_view_model.h"

#include <QTest>
#include <cmath>

// What "Inserisci prezzo" accepts: only a finite price above 0 may reach the
// cart (a NaN would be stored as JSON null and spoil the queue).
class TestPriceEntry : public QObject
{
    Q_OBJECT
private slots:
    void parsePrice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected"); // -1: refused

        QTest::newRow("comma") << "2,50" << 2.5;
        QTest::newRow("point") << "2.50" << 2.5;
        QTest::newRow("whole") << "3" << 3.0;
        QTest::newRow("spaces") << " 1,2 " << 1.2;
        QTest::newRow("cent") << "0,01" << 0.01;
        QTest::newRow("letters") << "abc" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        QTest::newRow("nan") << "nan" << -1.0;
        QTest::newRow("NaN") << "NaN" << -1.0;
        QTest::newRow("inf") << "inf" << -1.0;
        QTest::newRow("-inf") << "-inf" << -1.0;
        QTest::newRow("overflow") << "1e400" << -1.0;
        QTest::newRow("zero") << "0" << -1.0;
        QTest::newRow("zero comma") << "0,00" << -1.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("two commas") << "2,5,0" << -1.0;
        QTest::newRow("trailing text") << "2€" << -1.0;
    }
    void parsePrice()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const std::optional<double> price = MobilePosViewModel::parsePrice(text);
        if (expected < 0) {
            QVERIFY2(!price, qPrintable(QStringLiteral("accepted %1").arg(price.value_or(0))));
        } else {
            QVERIFY(price);
            QVERIFY(std::isfinite(*price));
            QCOMPARE(*price, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestPriceEntry)
#include "test_price_entry.moc"
