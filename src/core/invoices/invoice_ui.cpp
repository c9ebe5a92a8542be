#include "invoice_ui.h"

QList<int> filterClients(const QList<Client>& clients, const QString& query)
{
    const QString wanted = query.toLower();
    QList<int> found;
    for (int i = 0; i < clients.size(); ++i) {
        const Client& c = clients.at(i);
        const QString taxCode = c.datiAnagrafici ? c.datiAnagrafici->codiceFiscale : QString();
        if (wanted.isEmpty() || c.name.toLower().contains(wanted) || c.email.toLower().contains(wanted)
            || c.phone.toLower().contains(wanted) || taxCode.toLower().contains(wanted))
            found.append(i);
    }
    return found;
}
