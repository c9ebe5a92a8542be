#include "invoice_ui.h"

bool clientMatches(const Client& client, const QString& query)
{
    const auto has = [&query](const QString& text) { return text.contains(query, Qt::CaseInsensitive); };
    return has(client.name) || has(client.email) || has(client.phone)
        || (client.datiAnagrafici && has(client.datiAnagrafici->codiceFiscale));
}

QList<int> filterClients(const QList<Client>& clients, const QString& query)
{
    QList<int> found;
    for (int i = 0; i < clients.size(); ++i)
        if (query.isEmpty() || clientMatches(clients.at(i), query))
            found.append(i);
    return found;
}
