#include "takings_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/universal_printer_service.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/daily_close.h"
#include "takings/daily_close_service.h"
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
        return {{QStringLiteral("payments"), payments}, {QStringLiteral("vatCodes"), vat}};
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return {{QStringLiteral("error"), errorText(e)}};
    }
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
