#include "client_store.h"

#include "client_adapters.h"
#include "common/app_error.h"
#include "storage/record_store.h"

ClientStore ClientStore::in(const RecordStore& store)
{
    Box* box = store.box(QLatin1String(BoxName));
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

namespace
{
const Client& clientOf(const BoxKey& key, const RecordValue& value)
{
    const Client* client = value.recordAs<Client>();
    if (!client)
        throw AppError(QStringLiteral("La chiave %1 dell'archivio dei clienti contiene %2 invece di un cliente")
                           .arg(key.describe(), value.kindName()));
    return *client;
}
} // namespace

QList<std::pair<BoxKey, Client>> ClientStore::all() const
{
    QList<std::pair<BoxKey, Client>> clients;
    clients.reserve(m_box->length());
    m_box->forEachValue([&clients](const BoxKey& key, const RecordValue& value) {
        clients.append({key, clientOf(key, value)});
    });
    return clients;
}

QList<Client> ClientStore::clients(QList<BoxKey>* keys) const
{
    QList<Client> clients;
    clients.reserve(m_box->length());
    if (keys) {
        keys->clear();
        keys->reserve(m_box->length());
    }
    m_box->forEachValue([&clients, keys](const BoxKey& key, const RecordValue& value) {
        clients.append(clientOf(key, value));
        if (keys)
            keys->append(key);
    });
    return clients;
}

QList<const Client*> ClientStore::records(QList<BoxKey>& keys) const
{
    QList<const Client*> records;
    records.reserve(m_box->length());
    keys.clear();
    keys.reserve(m_box->length());
    m_box->forEachValue([&records, &keys](const BoxKey& key, const RecordValue& value) {
        records.append(&clientOf(key, value));
        keys.append(key);
    });
    return records;
}

std::optional<BoxKey> ClientStore::recordsFrom(
    const std::optional<BoxKey>& from, int count, QList<const Client*>& records, QList<BoxKey>& keys) const
{
    int left = count;
    return m_box->forEachValueFrom(from, [&](const BoxKey& key, const RecordValue& value) {
        if (left == 0)
            return false;
        --left;
        records.append(&clientOf(key, value));
        keys.append(key);
        return true;
    });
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
