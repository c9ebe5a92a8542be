#include "printer_configuration_view_model.h"

#include "app_context.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/cash_drawer.h"
#include "printing/printer_settings.h"
#include "printing/test_page.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace
{
QVariantList entries(const QStringList& values, const QString& prefix = {}, const QString& suffix = {})
{
    QVariantList list;
    for (const auto& v : values)
        list << QVariantMap{{QStringLiteral("value"), v}, {QStringLiteral("text"), prefix + v + suffix}};
    return list;
}

} // namespace

PrinterConfigurationViewModel::PrinterConfigurationViewModel(QObject* parent)
    : QObject(parent)
{
}

PrinterConfigurationViewModel::PrinterConfigurationViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
{
    load(app);
}

void PrinterConfigurationViewModel::componentComplete()
{
    if (AppContext* app = appContextOf(this)) {
        load(*app);
        emit changed();
    }
}

void PrinterConfigurationViewModel::load(AppContext& app)
{
    m_app = &app;
    const PrinterSettings& settings = app.printerSettings();
    const auto& prefs = settings.prefs();
    m_printerType = prefs.getString(QStringLiteral("printerType")).value_or(m_printerType);
    m_printQuality = prefs.getString(QStringLiteral("printQuality")).value_or(m_printQuality);
    m_paperSize = prefs.getString(QStringLiteral("paperSize")).value_or(m_paperSize);
    m_printerPort = prefs.getString(QStringLiteral("printerPort")).value_or(m_printerPort);
    m_printerIp = prefs.getString(QStringLiteral("printer_ip")).value_or(QStringLiteral(""));
    m_codeTable = PrinterSettings::settingOfCodeTable(settings.codeTable());
    if (const auto port = prefs.getInt(PrinterSettings::tcpPortKey()))
        m_tcpPort = QString::number(*port);
    m_printPreview = settings.previewEnabled();
    m_statusCheck = settings.statusCheckEnabled();
    const CashDrawer& drawer = app.sale().cashDrawer();
    m_drawerPin = drawer.pin();
    m_drawerOnTime = drawer.onTime();
    m_drawerOffTime = drawer.offTime();
}

QString PrinterConfigurationViewModel::defaultTcpPort()
{
    return QString::number(PrinterSettings::installationTcpPort());
}

void PrinterConfigurationViewModel::setPrinterType(const QString& value)
{
    if (!value.isEmpty() && value != m_printerType) {
        m_printerType = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setPrintQuality(const QString& value)
{
    if (!value.isEmpty() && value != m_printQuality) {
        m_printQuality = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setPaperSize(const QString& value)
{
    // A list choice is never empty (an unset list reports nothing).
    if (value.isEmpty() || value == m_paperSize)
        return;
    m_paperSize = value;
    // Printed documents follow the chosen width at once, without Save.
    if (m_app)
        m_app->printerSettings().setDocumentPaper(value);
    emit changed();
}

void PrinterConfigurationViewModel::setPrinterPort(const QString& value)
{
    if (!value.isEmpty() && value != m_printerPort) {
        m_printerPort = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setPrinterIp(const QString& value)
{
    if (value != m_printerIp) {
        m_printerIp = value.isNull() ? QStringLiteral("") : value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setCodeTable(const QString& value)
{
    if (!value.isEmpty() && value != m_codeTable) {
        m_codeTable = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setTcpPort(const QString& value)
{
    if (value != m_tcpPort) {
        m_tcpPort = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setDrawerPin(const QString& value)
{
    if (!value.isEmpty() && value != m_drawerPin) {
        m_drawerPin = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setDrawerOnTime(int value)
{
    if (value != m_drawerOnTime) {
        m_drawerOnTime = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setDrawerOffTime(int value)
{
    if (value != m_drawerOffTime) {
        m_drawerOffTime = value;
        emit changed();
    }
}

QVariantList PrinterConfigurationViewModel::drawerPins()
{
    return {QVariantMap{
                {QStringLiteral("value"), QStringLiteral("off")}, {QStringLiteral("text"), QStringLiteral("Nessuno")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("2")}, {QStringLiteral("text"), QStringLiteral("Pin 2")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("5")}, {QStringLiteral("text"), QStringLiteral("Pin 5")}}};
}

void PrinterConfigurationViewModel::setPrintPreview(bool value)
{
    if (value != m_printPreview) {
        m_printPreview = value;
        emit changed();
    }
}

void PrinterConfigurationViewModel::setStatusCheck(bool value)
{
    if (value != m_statusCheck) {
        m_statusCheck = value;
        emit changed();
    }
}

QVariantList PrinterConfigurationViewModel::printerTypes()
{
    return entries({QStringLiteral("Thermal Printer"), QStringLiteral("Inkjet"), QStringLiteral("Laser")});
}

QVariantList PrinterConfigurationViewModel::printQualities()
{
    return entries({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")});
}

QVariantList PrinterConfigurationViewModel::paperSizes()
{
    return entries({QStringLiteral("58"), QStringLiteral("80")}, QStringLiteral("Paper Size "), QStringLiteral(" mm"));
}

QVariantList PrinterConfigurationViewModel::printerPorts()
{
    return entries({QStringLiteral("USB"), QStringLiteral("Bluetooth"), QStringLiteral("WiFi")});
}

QVariantList PrinterConfigurationViewModel::codeTables()
{
    QVariantList list;
    for (const auto table : {CodeTable::Wpc1252, CodeTable::Pc858, CodeTable::PrinterDefault})
        list << QVariantMap{{QStringLiteral("value"), PrinterSettings::settingOfCodeTable(table)},
            {QStringLiteral("text"), PrinterSettings::codeTableLabel(table)}};
    return list;
}

void PrinterConfigurationViewModel::save()
{
    const bool defaultPort = m_tcpPort.trimmed().isEmpty();
    const auto port = PrinterSettings::parseTcpPort(m_tcpPort);
    if (!defaultPort && !port) {
        emit message(QStringLiteral("Porta TCP non valida: inserire un numero da 1 a 65535"), true);
        return;
    }
    if (!m_app)
        return;
    // The drawer through its owner, so the sale screen follows at once.
    try {
        m_app->sale().cashDrawer().set(m_drawerPin, m_drawerOnTime, m_drawerOffTime);
    } catch (const std::exception& e) {
        emit message(errorText(e), true);
        return;
    }
    m_app->printerSettings().save({m_printerType, m_printQuality, m_paperSize, m_printerPort, m_printerIp, m_codeTable,
        m_printPreview, m_statusCheck, defaultPort ? std::nullopt : port});
    emit message(QStringLiteral("Configuration saved!"), false);
}

void PrinterConfigurationViewModel::printTestPage()
{
    if (!m_app)
        return;
    m_printing = true;
    emit printingChanged();
    detach(runTestPage(QPointer<PrinterConfigurationViewModel>(this), m_printerType, m_printQuality, m_paperSize,
               m_printerPort, m_codeTable),
        QStringLiteral("Test print page"));
}

QCoro::Task<> PrinterConfigurationViewModel::runTestPage(QPointer<PrinterConfigurationViewModel> self, QString type,
    QString quality, QString paper, QString port, QString table)
{
    QString failure;
    try {
        auto printing = ::printTestPage(
            self->m_app->printing(), type, quality, paper, port, PrinterSettings::codeTableFromSetting(table));
        co_await std::move(printing);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The screen may have closed while the job ran: then nothing is shown.
    if (!self)
        co_return;
    self->m_printing = false;
    emit self->printingChanged();
    if (failure.isEmpty())
        emit self->message(QStringLiteral("Test page sent successfully!"), false);
    else
        emit self->message(QStringLiteral("Error while printing test page: ") + failure, true);
}
