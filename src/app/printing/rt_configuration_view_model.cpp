#include "rt_configuration_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_settings.h"
#include "storage/error_log.h"

#include <QQmlEngine>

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
}

RtConfigurationViewModel::RtConfigurationViewModel(RtSettings& settings, QObject* parent)
    : QObject(parent)
{
    use(&settings);
}

void RtConfigurationViewModel::componentComplete()
{
    if (m_settings)
        return;
    if (AppContext* context = appContextOf(this)) {
        use(&context->rtSettings());
        emit changed();
    }
}

void RtConfigurationViewModel::use(RtSettings* settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    connect(settings, &RtSettings::changed, this, &RtConfigurationViewModel::changed);
}

QString RtConfigurationViewModel::ipAddress() const
{
    return m_settings ? m_settings->ipAddress() : QString();
}

bool RtConfigurationViewModel::usaRt() const
{
    return m_settings && m_settings->useRt();
}

QString RtConfigurationViewModel::selectedPrinter() const
{
    return m_settings ? m_settings->kind() : QStringLiteral("epson");
}

template <typename F> void RtConfigurationViewModel::store(F write)
{
    if (!m_settings)
        return;
    try {
        write(*m_settings);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        emit message(QStringLiteral("Impostazione RT non salvata: ") + errorText(e), QStringLiteral("red"));
        emit changed();
    }
}

void RtConfigurationViewModel::setIpAddress(const QString& value)
{
    store([&value](RtSettings& rt) { rt.setIpAddress(value.isNull() ? QStringLiteral("") : value); });
}

void RtConfigurationViewModel::setUsaRt(bool value)
{
    store([value](RtSettings& rt) { rt.setUseRt(value); });
}

void RtConfigurationViewModel::setSelectedPrinter(const QString& value)
{
    if (value.isEmpty())
        return;
    store([&value](RtSettings& rt) { rt.setKind(value); });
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
    const QString address = ipAddress().trimmed();
    if (address.isEmpty()) {
        emit message(QStringLiteral("Please enter the printer's IP address."), QStringLiteral("red"));
        return;
    }
    if (!usaRt()) {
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
        if (self->m_settings) {
            // The trimmed address and the kind on screen, the default one included.
            self->m_settings->setIpAddress(address);
            self->m_settings->setKind(self->m_settings->kind());
        }
        // The test receipt always speaks the framed protocol, whatever kind is chosen.
        EpsonFiscalPrinter printer(RtSettings::parseIp(address), RtSettings::epsonPort(),
            self->m_settings ? self->m_settings->epsonTimeouts() : EpsonFiscalPrinter::Timeouts{});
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
