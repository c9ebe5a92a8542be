#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// State of the RT settings screen. Address, "Usa RT" and the printer kind
// are stored the moment they change.
class RtConfigurationViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY changed)
    Q_PROPERTY(bool usaRt READ usaRt WRITE setUsaRt NOTIFY changed)
    Q_PROPERTY(QString selectedPrinter READ selectedPrinter WRITE setSelectedPrinter NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(QVariantList printers READ printers CONSTANT)
public:
    explicit RtConfigurationViewModel(QObject* parent = nullptr);

    QString ipAddress() const { return m_ipAddress; }
    bool usaRt() const { return m_usaRt; }
    QString selectedPrinter() const { return m_selectedPrinter; }
    bool testing() const { return m_testing; }
    void setIpAddress(const QString& value);
    void setUsaRt(bool value);
    void setSelectedPrinter(const QString& value);
    static QVariantList printers();

    // Prints the test receipt on the RT printer at the typed address.
    Q_INVOKABLE void testRt();

signals:
    void changed();
    void testingChanged();
    // color: "red", "orange", "blue" or "green".
    void message(const QString& text, const QString& color);

private:
    static QCoro::Task<> runTest(QPointer<RtConfigurationViewModel> self, QString address);

    QString m_ipAddress;
    bool m_usaRt = false;
    QString m_selectedPrinter = QStringLiteral("epson");
    bool m_testing = false;
};
