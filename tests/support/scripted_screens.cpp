#include "scripted_screens.h"

#include "invoices/client_store.h"

QCoro::Task<std::optional<QString>> ScriptedScreens::choosePayment()
{
    co_return payment;
}

QCoro::Task<std::optional<QString>> ScriptedScreens::chooseRtPayment(QString, double)
{
    co_return rtPayment;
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
