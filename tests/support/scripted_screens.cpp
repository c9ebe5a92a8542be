#include "scripted_screens.h"

#include "invoices/client_store.h"
namespace
{
std::optional<QString> next(std::deque<std::optional<QString>>& queued, const std::optional<QString>& otherwise)
{
    if (queued.empty())
        return otherwise;
    auto answer = queued.front();
    queued.pop_front();
    return answer;
}
} // namespace

QCoro::Task<std::optional<QString>> ScriptedScreens::choosePayment()
{
    co_return next(payments, payment);
}

QCoro::Task<std::optional<QString>> ScriptedScreens::chooseRtPayment(QString kind, double cartTotal)
{
    rtRequests << kind + QLatin1Char(' ') + QString::number(cartTotal, 'f', 2);
    if (whileChoosingRt)
        whileChoosingRt();
    co_return next(rtPayments, rtPayment);
}

void ScriptedScreens::showMessage(const QString& text, bool error)
{
    messages << (error ? QStringLiteral("!") : QString()) + text;
}

QCoro::Task<std::optional<Client>> ScriptedScreens::selectClient(ClientOffer offer)
{
    const QList<Client> clients = offer.box ? ClientStore(*offer.box).clients() : offer.clients;
    offered << clients;
    if (pick < 0 || pick >= clients.size())
        co_return std::nullopt;
    co_return clients.at(pick);
}

QCoro::Task<bool> ScriptedScreens::confirmClient(Client client)
{
    confirmed << client.name;
    co_return confirm;
}

QCoro::Task<bool> ScriptedScreens::confirmDespiteUnverified(QString title, QString)
{
    unverifiedAsked << title;
    co_return despiteUnverified;
}

QCoro::Task<> ScriptedScreens::showInvoiceSent()
{
    ++sentDialogs;
    co_return;
}

void ScriptedScreens::showInvoiceMessage(const QString& text, bool error)
{
    showMessage(text, error);
}
