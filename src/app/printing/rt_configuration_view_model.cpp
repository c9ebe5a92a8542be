#include "rt_configuration_view_model.h"

#include "common/app_error.h"
#include "common/detach.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_settings.h"
#include "storage/preference_store.h"

#include <QVariantMap>

namespace
{
QList<ReceiptItem> testReceiptItems()
{
    return {{1, QStringLiteral("Pizza Margherita"), 800, 1}, {1, QStringLiteral("Coca-Cola"), 250, 2}};
}
} // namespace

RtConfigurationViewModel::RtConfigurationViewModel(QObject* parent)
    : QObject(parent)
{
    const auto& prefs = PreferenceStore::instance();
    m_ipAddress = RtSettings::ipAddress(prefs);
    if (m_ipAddress.isNull())
        m_ipAddress = QStringLiteral("");
    m_usaRt = RtSettings::useRt(prefs);
    m_selectedPrinter = prefs.getString(QStringLiteral("selected_rt_printer")).value_or(QStringLiteral("epson"));
}

void RtConfigurationViewModel::setIpAddress(const QString& value)
{
    if (value == m_ipAddress)
        return;
    m_ipAddress = value.isNull() ? QStringLiteral("") : value;
    RtSettings::setIpAddress(PreferenceStore::instance(), value);
    emit changed();
}

void RtConfigurationViewModel::setUsaRt(bool value)
{
    if (value == m_usaRt)
        return;
    m_usaRt = value;
    RtSettings::setUseRt(PreferenceStore::instance(), value);
    emit changed();
}

void RtConfigurationViewModel::setSelectedPrinter(const QString& value)
{
    if (value.isEmpty() || value == m_selectedPrinter)
        return;
    m_selectedPrinter = value;
    PreferenceStore::instance().setString(QStringLiteral("selected_rt_printer"), value);
    emit changed();
}

QVariantList RtConfigurationViewModel::printers()
{
    return {QVariantMap{
                {QStringLiteral("value"), QStringLiteral("epson")}, {QStringLiteral("text"), QStringLiteral("Epson")}},
        QVariantMap{
            {QStringLiteral("value"), QStringLiteral("edit")}, {QStringLiteral("text"), QStringLiteral("Edit")}}};
}

void RtConfigurationViewModel::testRt()
{
    const QString address = m_ipAddress.trimmed();
    if (address.isEmpty()) {
        emit message(QStringLiteral("Please enter the printer's IP address."), QStringLiteral("red"));
        return;
    }
    if (!m_usaRt) {
        emit message(QStringLiteral("RT is disabled. Enable 'Usa RT' to proceed."), QStringLiteral("orange"));
        return;
    }
    m_testing = true;
    emit testingChanged();
    detach(runTest(QPointer<RtConfigurationViewModel>(this), address), QStringLiteral("Test RT"));
}

QCoro::Task<> RtConfigurationViewModel::runTest(QPointer<RtConfigurationViewModel> self, QString address)
{
    QString failure;
    try {
        auto& prefs = PreferenceStore::instance();
        RtSettings::setIpAddress(prefs, address);
        prefs.setString(QStringLiteral("selected_rt_printer"), self->m_selectedPrinter);
        // The test receipt always speaks the framed protocol, whatever kind is chosen.
        EpsonFiscalPrinter printer(RtSettings::parseIp(address), RtSettings::epsonPort());
        emit self->message(
            QStringLiteral("Sending command to printer at ") + address + QStringLiteral("..."), QStringLiteral("blue"));
        co_await printer.printSmartReceiptFull(testReceiptItems());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return; // the screen was closed meanwhile
    self->m_testing = false;
    emit self->testingChanged();
    if (failure.isEmpty())
        emit self->message(QStringLiteral("Test receipt sent successfully!"), QStringLiteral("green"));
    else
        emit self->message(QStringLiteral("Failed to send command: ") + failure, QStringLiteral("red"));
}
