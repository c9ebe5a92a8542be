#pragma once

#include "client.h"
#include "storage/record_value.h"

#include <QList>
#include <optional>
#include <utility>

class Box;
class RecordStore;

// The box "clients" of the record store: Client records under automatic
// integer keys. Observers connect to box().changed, emitted after every
// change.
class ClientStore
{
public:
    static constexpr const char* BoxName = "clients";

    explicit ClientStore(Box& box)
        : m_box(&box)
    {
    }
    // The box of that record store; throws AppError when it is not open.
    static ClientStore in(const RecordStore& store);
    // Initialises the store in directory, registers the client adapters
    // under type ids 0 to 4 and opens the box. Throws BoxLockedError when
    // another instance holds the box.
    static ClientStore open(RecordStore& store, const QString& directory);

    Box& box() const { return *m_box; }
    // Every client with its key, in store order.
    QList<std::pair<BoxKey, Client>> all() const;
    // Every client, in store order, with its key at the same place in keys
    // when given. One copy of each record, in one block that is given back
    // whole when the list goes.
    QList<Client> clients(QList<BoxKey>* keys = nullptr) const;
    // The box's own records, uncopied, with their keys: valid until the
    // box's next change.
    QList<const Client*> records(QList<BoxKey>& keys) const;
    // The same a part at a time: up to count records from the first key not
    // below from (the first when none), appended to records and keys.
    // Returns the key to go on from; none once the last one was read.
    std::optional<BoxKey> recordsFrom(
        const std::optional<BoxKey>& from, int count, QList<const Client*>& records, QList<BoxKey>& keys) const;
    quint32 add(const Client& client);
    void save(const BoxKey& key, const Client& client);
    void remove(const BoxKey& key);

private:
    Box* m_box;
};
