#include "client_store.h"

#include "client_adapters.h"
#include "common/app_error.h"
#include "storage/record_store.h"

ClientStore ClientStore::instance()
{
    Box* box = RecordStore::instance().box(QLatin1String(BoxName));
    if (!box)
        throw AppError(QStringLiteral("L'archivio dei clienti non è aperto"));
    return ClientStore(*box);
}

ClientStore ClientStore::open(RecordStore& store, const QString& directory)
{
    store.init(directory);
    registerClientAdapters(store);
    return ClientStore(store.openBox(QLatin1String(BoxName)));
}

QList<std::pair<BoxKey, Client>> ClientStore::all() const
{
    QList<std::pair<BoxKey, Client>> clients;
    const QList<BoxKey> keys = m_box->keys();
    const QList<RecordValue> values = m_box->values();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Client* client = values[i].recordAs<Client>();
        if (!client)
            throw AppError(QStringLiteral("La chiave %1 dell'archivio dei clienti contiene %2 invece di un cliente")
                               .arg(keys[i].describe(), values[i].kindName()));
        clients.append({keys[i], *client});
    }
    return clients;
}

quint32 ClientStore::add(const Client& client)
{
    return m_box->add(RecordValue::record(client));
}

void ClientStore::save(const BoxKey& key, const Client& client)
{
    m_box->put(key, RecordValue::record(client));
}

void ClientStore::remove(const BoxKey& key)
{
    m_box->remove(key);
}
