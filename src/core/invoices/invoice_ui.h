#pragma once

#include "client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class Box;

// The clients the picker offers: the registry's "clients" box, whose records
// the picker reads where they are (a hundred thousand of them are neither
// copied nor listed in one step), or, without a box, a list given by value.
struct ClientOffer {
    Box* box = nullptr;
    QList<Client> clients;
};

// What the invoice checkout needs from the screens. The application answers
// with its dialogs; tests answer directly, so no flow ever waits on a
// window.
class InvoiceUi
{
public:
    virtual ~InvoiceUi() = default;

    // "Select Client" over the clients offered; none when cancelled.
    virtual QCoro::Task<std::optional<Client>> selectClient(ClientOffer offer) = 0;
    // "Confirm <name>"; false when cancelled or dismissed.
    virtual QCoro::Task<bool> confirmClient(Client client) = 0;
    // The modal "Fattura inviata!"; returns once the user pressed OK.
    virtual QCoro::Task<> showInvoiceSent() = 0;
    // An invoice of the same units as the cart went to the portal without an
    // answer, and the portal could not tell whether it has it: true when the
    // owner wants a new invoice made all the same; false when cancelled.
    virtual QCoro::Task<bool> confirmDespiteUnverified(QString title, QString text) = 0;
    // A transient message; an error shows in red.
    virtual void showInvoiceMessage(const QString& text, bool error) = 0;
};

// The picker's rule: the client's name, e-mail, phone or tax code contains
// the query, ignoring case.
bool clientMatches(const Client& client, const QString& query);

// The clients the picker lists for a query: those whose lower-case name,
// e-mail, phone or tax code contains the lower-case query; all of them for
// an empty query. Indexes into clients, in their order.
QList<int> filterClients(const QList<Client>& clients, const QString& query);
