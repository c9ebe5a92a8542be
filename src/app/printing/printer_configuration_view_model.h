#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppContext;

// State of the printer settings screen. The choices live on the screen until
// Save, except the paper size, which is stored in "paper_size" at once. The
// test page uses the screen's character table, saved or not.
class PrinterConfigurationViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString printerType READ printerType WRITE setPrinterType NOTIFY changed)
    Q_PROPERTY(QString printQuality READ printQuality WRITE setPrintQuality NOTIFY changed)
    Q_PROPERTY(QString paperSize READ paperSize WRITE setPaperSize NOTIFY changed)
    Q_PROPERTY(QString printerPort READ printerPort WRITE setPrinterPort NOTIFY changed)
    Q_PROPERTY(QString printerIp READ printerIp WRITE setPrinterIp NOTIFY changed)
    // "16", "19" or "none" (see PrinterSettings::codeTable).
    Q_PROPERTY(QString codeTable READ codeTable WRITE setCodeTable NOTIFY changed)
    // The TCP port as typed; empty means the installation's port.
    Q_PROPERTY(QString tcpPort READ tcpPort WRITE setTcpPort NOTIFY changed)
    Q_PROPERTY(QString defaultTcpPort READ defaultTcpPort CONSTANT)
    // "Anteprima stampa": each job is also shown on screen (see PrinterSettings::previewEnabled).
    Q_PROPERTY(bool printPreview READ printPreview WRITE setPrintPreview NOTIFY changed)
    // "Controlla lo stato della stampante": a network printer is asked for
    // its status after each job (see PrinterSettings::statusCheckEnabled).
    Q_PROPERTY(bool statusCheck READ statusCheck WRITE setStatusCheck NOTIFY changed)
    // "Cassetto": "off", "2" or "5", and the pulse in units of 2 ms (see CashDrawer).
    Q_PROPERTY(QString drawerPin READ drawerPin WRITE setDrawerPin NOTIFY changed)
    Q_PROPERTY(int drawerOnTime READ drawerOnTime WRITE setDrawerOnTime NOTIFY changed)
    Q_PROPERTY(int drawerOffTime READ drawerOffTime WRITE setDrawerOffTime NOTIFY changed)
    Q_PROPERTY(QVariantList drawerPins READ drawerPins CONSTANT)
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)
    Q_PROPERTY(QVariantList printerTypes READ printerTypes CONSTANT)
    Q_PROPERTY(QVariantList printQualities READ printQualities CONSTANT)
    Q_PROPERTY(QVariantList paperSizes READ paperSizes CONSTANT)
    Q_PROPERTY(QVariantList printerPorts READ printerPorts CONSTANT)
    Q_PROPERTY(QVariantList codeTables READ codeTables CONSTANT)
public:
    // Made by QML: the settings of the engine's app context, read once the
    // screen is complete.
    explicit PrinterConfigurationViewModel(QObject* parent = nullptr);
    // The settings of that context, read at once.
    explicit PrinterConfigurationViewModel(AppContext& app, QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    QString printerType() const { return m_printerType; }
    QString printQuality() const { return m_printQuality; }
    QString paperSize() const { return m_paperSize; }
    QString printerPort() const { return m_printerPort; }
    QString printerIp() const { return m_printerIp; }
    QString codeTable() const { return m_codeTable; }
    QString tcpPort() const { return m_tcpPort; }
    bool printPreview() const { return m_printPreview; }
    void setPrintPreview(bool value);
    bool statusCheck() const { return m_statusCheck; }
    void setStatusCheck(bool value);
    static QString defaultTcpPort();
    QString drawerPin() const { return m_drawerPin; }
    void setDrawerPin(const QString& value);
    int drawerOnTime() const { return m_drawerOnTime; }
    void setDrawerOnTime(int value);
    int drawerOffTime() const { return m_drawerOffTime; }
    void setDrawerOffTime(int value);
    static QVariantList drawerPins();
    bool printing() const { return m_printing; }
    void setPrinterType(const QString& value);
    void setPrintQuality(const QString& value);
    void setPaperSize(const QString& value);
    void setPrinterPort(const QString& value);
    void setPrinterIp(const QString& value);
    void setCodeTable(const QString& value);
    void setTcpPort(const QString& value);

    // Entries {value, text} for the lists.
    static QVariantList printerTypes();
    static QVariantList printQualities();
    static QVariantList paperSizes();
    static QVariantList printerPorts();
    static QVariantList codeTables();

    Q_INVOKABLE void save();
    Q_INVOKABLE void printTestPage();

signals:
    void changed();
    void printingChanged();
    // A transient message for the screen's message bar.
    void message(const QString& text, bool error);

private:
    void load(AppContext& app);
    static QCoro::Task<> runTestPage(QPointer<PrinterConfigurationViewModel> self, QString type, QString quality,
        QString paper, QString port, QString table);

    AppContext* m_app = nullptr;
    QString m_printerType = QStringLiteral("Thermal Printer");
    QString m_printQuality = QStringLiteral("High");
    QString m_paperSize = QStringLiteral("58");
    QString m_printerPort = QStringLiteral("USB");
    QString m_printerIp;
    QString m_codeTable = QStringLiteral("16");
    QString m_tcpPort;
    bool m_printPreview = false;
    bool m_statusCheck = true;
    QString m_drawerPin = QStringLiteral("off");
    int m_drawerOnTime = 25;
    int m_drawerOffTime = 250;
    bool m_printing = false;
};
