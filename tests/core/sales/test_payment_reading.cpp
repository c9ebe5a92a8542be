// How checkout reads the payment of an accepted document and of an RT answer.
#include "common/app_error.h"
#include "sales/payment_reading.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestPaymentReading : public QObject
{
    Q_OBJECT
private slots:
    void readPayment_data()
    {
        QTest::addColumn<QString>("vendita");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("rounding");
        QTest::newRow("cash rounds up") << R"([{"tipo":"PC","importo":"9.40"},{"tipo":"PE","importo":"0.00"}])"
                                        << R"("9.39")"
                                        << "Contanti" << 9.40 << 9.40 - 9.39;
        QTest::newRow("cash, number total") << R"([{"tipo":"PC","importo":"5.00"}])"
                                            << "5"
                                            << "Contanti" << 5.0 << 0.0;
        QTest::newRow("electronic has no rounding")
            << R"([{"tipo":"PC","importo":"0.00"},{"tipo":"PE","importo":"2.40"}])"
            << R"("2.38")"
            << "Elettronico" << 2.40 << 0.0;
        QTest::newRow("ticket keeps its own code") << R"([{"tipo":"PC","importo":"0"},{"tipo":"TR","importo":"4.50"}])"
                                                   << R"("4.50")"
                                                   << "TR" << 4.50 << 0.0;
        QTest::newRow("nothing paid") << R"([{"tipo":"PC","importo":"0.00"}])"
                                      << R"("1.00")"
                                      << "Tipo di pagamento sconosciuto" << 0.0 << 0.0;
        QTest::newRow("not a list") << R"({"tipo":"PC"})"
                                    << R"("1.00")"
                                    << "Tipo di pagamento sconosciuto" << 0.0 << 0.0;
    }
    void readPayment()
    {
        QFETCH(QString, vendita);
        QFETCH(QString, total);
        QFETCH(QString, label);
        QFETCH(double, paid);
        QFETCH(double, rounding);
        const PaymentReading reading
            = ::readPayment(Json::parse(vendita.toStdString()), Json::parse(total.toStdString()));
        QCOMPARE(reading.label, label);
        QCOMPARE(reading.amountPaid, paid);
        QVERIFY(qAbs(reading.rounding - rounding) < 1e-9);
    }

    // A cash payment against a total that does not read fails with the total's text.
    void cashAgainstUnreadableTotal_data()
    {
        QTest::addColumn<QString>("total");
        QTest::newRow("text") << R"("nove")";
        QTest::newRow("missing") << "null";
    }
    void cashAgainstUnreadableTotal()
    {
        QFETCH(QString, total);
        try {
            ::readPayment(Json::parse(R"([{"tipo":"PC","importo":"1.00"}])"), Json::parse(total.toStdString()));
            QFAIL("no failure");
        } catch (const AppError& e) {
            QVERIFY(e.text().startsWith(QStringLiteral("Exception: Importo del documento non valido: ")));
        }
    }

    // The card line differs by printer kind; each kind's card line is
    // electronic money, whatever the other kind would mean by it.
    // The change is counted against the cash due (the total rounded to 0.05).
    void change_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("received");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("9.39 from 10 (due 9.40)") << 9.39 << 10.0 << qint64(60);
        QTest::newRow("9.37 from 10 (due 9.35)") << 9.37 << 10.0 << qint64(65);
        QTest::newRow("exact") << 4.50 << 4.50 << qint64(0);
        QTest::newRow("0.99 from 1 (due 1.00)") << 0.99 << 1.0 << qint64(0);
        QTest::newRow("short") << 12.00 << 10.0 << qint64(-200);
        QTest::newRow("14.66 from 50 (due 14.65)") << 14.66 << 50.0 << qint64(3535);
        QTest::newRow("0.1+0.2 from 0.50") << 0.1 + 0.2 << 0.50 << qint64(20);
        QTest::newRow("big note") << 187.42 << 200.0 << qint64(1260);
    }
    void change()
    {
        QFETCH(double, total);
        QFETCH(double, received);
        QFETCH(qint64, cents);
        QCOMPARE(changeCents(total, received), cents);
    }

    void rtAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("label");
        QTest::newRow("epson cash") << "epson"
                                    << "1T"
                                    << "Contanti";
        QTest::newRow("edit cash") << "edit"
                                   << "1T"
                                   << "Contanti";
        QTest::newRow("edit card") << "edit"
                                   << "2T"
                                   << "Elettronico";
        QTest::newRow("edit card, lower case") << "edit"
                                               << "2t"
                                               << "Elettronico";
        QTest::newRow("epson card") << "epson"
                                    << "3T"
                                    << "Elettronico";
        QTest::newRow("epson card, lower case") << "epson"
                                                << "3t"
                                                << "Elettronico";
        QTest::newRow("3T on edit") << "edit"
                                    << "3T"
                                    << "Sconosciuto";
        QTest::newRow("epson without a choice") << "epson"
                                                << "k"
                                                << "Sconosciuto";
        QTest::newRow("empty") << "epson"
                               << ""
                               << "Sconosciuto";
        QTest::newRow("other kind") << "custom"
                                    << "3T"
                                    << "Sconosciuto";
    }
    void rtAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QString, label);
        QCOMPARE(getReadablePaymentMethod(kind, answer), label);
    }
};

QTEST_APPLESS_MAIN(TestPaymentReading)
#include "test_payment_reading.moc"
