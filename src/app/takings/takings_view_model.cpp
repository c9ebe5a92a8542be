#include "takings_view_model.h"

#include <cmath>

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/universal_printer_service.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/daily_close.h"
#include "takings/daily_close_service.h"
#include "takings/takings.h"
#include "takings/transaction_service.h"

TakingsViewModel::TakingsViewModel(QObject* parent)
    : QObject(parent)
{
}

void TakingsViewModel::componentComplete()
{
    SaleContext* context = saleContextOf(this);
    if (!context)
        return;
    m_close = &context->dailyClose();
    m_prefs = &context->prefs();
    connect(m_close, &DailyCloseService::runningChanged, this, &TakingsViewModel::closingChanged);
    connect(m_close, &DailyCloseService::message, this, &TakingsViewModel::message);
    connect(m_close, &DailyCloseService::closeToVerifyChanged, this, &TakingsViewModel::closeToVerifyChanged);
    emit closingChanged();
    emit closeToVerifyChanged();
}

QString TakingsViewModel::closeToVerify() const
{
    return m_close ? m_close->closeToVerify() : QString();
}

void TakingsViewModel::answerCloseToVerify(bool made)
{
    if (m_close)
        detach(m_close->answerCloseToVerify(made), QStringLiteral("Chiusura fiscale RT da verificare"));
}

bool TakingsViewModel::closing() const
{
    return m_close && m_close->running();
}

QVariantMap TakingsViewModel::vatRow(const QString& key, double gross)
{
    const VatSplit split = splitVat(key, gross);
    return {{QStringLiteral("key"), key}, {QStringLiteral("gross"), gross}, {QStringLiteral("taxable"), split.taxable},
        {QStringLiteral("tax"), split.tax}};
}

QVariantMap TakingsViewModel::dailyDetails() const
{
    try {
        const DailyDetails details = TransactionService::getDailyDetails(appContext(this).prefs());
        QVariantList payments;
        for (const auto& [label, amount] : details.payments)
            payments << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("amount"), amount}};
        QVariantList vat;
        for (const auto& [key, gross] : details.vatCodes)
            vat << vatRow(key, gross);
        const double rounding = m_prefs ? Takings(*m_prefs).cashRounding() : 0.0;
        return {{QStringLiteral("payments"), payments}, {QStringLiteral("vatCodes"), vat},
            {QStringLiteral("cashRounding"), rounding}, {QStringLiteral("cashRoundingText"), roundingText(rounding)}};
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return {{QStringLiteral("error"), errorText(e)}};
    }
}

QString TakingsViewModel::cashRoundingText() const
{
    return roundingText(m_prefs ? Takings(*m_prefs).cashRounding() : 0.0);
}

QString TakingsViewModel::roundingText(double euros)
{
    // Summed unrounded: a residue below half a cent is no rounding.
    const qint64 cents = std::llround(euros * 100.0);
    const qint64 whole = std::abs(cents);
    const QString sign = cents > 0 ? QStringLiteral("+") : cents < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("Arrotondamenti: %1€%2,%3")
        .arg(sign)
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

void TakingsViewModel::printRiepilogo()
{
    if (AppContext* app = appContextOf(this))
        detach(app->printing().printRiepilogoESC(), QStringLiteral("Stampa riepilogo"));
}

void TakingsViewModel::azzeramento()
{
    if (m_close)
        detach(m_close->azzeramento(), QStringLiteral("Chiusura giornaliera"));
}
