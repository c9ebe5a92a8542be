#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RtSettings;

// State of the RT settings screen. Address, "Usa RT" and the printer kind
// are the app context's RT settings: shown from them and stored the moment
// they change, so every flow sees the change at once.
class RtConfigurationViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY changed)
    Q_PROPERTY(bool usaRt READ usaRt WRITE setUsaRt NOTIFY changed)
    Q_PROPERTY(QString selectedPrinter READ selectedPrinter WRITE setSelectedPrinter NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(QVariantList printers READ printers CONSTANT)
public:
    explicit RtConfigurationViewModel(QObject* parent = nullptr);

    // Once in its engine: the engine's app context provides the settings.
    void classBegin() override { }
    void componentComplete() override;

    QString ipAddress() const;
    bool usaRt() const;
    QString selectedPrinter() const;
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
    void use(RtSettings* settings);

public:
    // Shows and changes those settings (made by QML: the engine's app context's).
    explicit RtConfigurationViewModel(RtSettings& settings, QObject* parent = nullptr);

private:
    // A write the store refused is logged and shown; the screen shows what is stored.
    template <typename F> void store(F write);

    // The app context's settings, or (outside an engine) a reader of the
    // process-wide store of its own.
    QPointer<RtSettings> m_settings;
    bool m_testing = false;
};
