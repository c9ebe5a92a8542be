#include "client_list_model.h"

#include "client_store.h"
#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/record_store.h"

#include <QElapsedTimer>

namespace
{
// Records of a box listed at a time: far below a slice's budget.
constexpr int ListPart = 256;

QVariant keyVariant(const BoxKey& key)
{
    return key.isInt() ? QVariant(qint64(key.toInt())) : QVariant(key.toText());
}
} // namespace

ClientListModel::ClientListModel(Rule rule, QObject* parent)
    : QAbstractListModel(parent)
    , m_rule(rule)
{
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, [this] { searchSlice(false); });
}

void ClientListModel::setClients(QList<Client> clients, QList<BoxKey> keys)
{
    letGoOfBox();
    QList<const Client*> pointers;
    pointers.reserve(clients.size());
    for (const Client& client : std::as_const(clients))
        pointers.append(&client);
    m_owned = std::move(clients); // a move keeps the elements where they are
    adopt(std::move(pointers), std::move(keys));
}

void ClientListModel::setClients(QList<const Client*> clients, QList<BoxKey> keys)
{
    letGoOfBox();
    m_owned = {};
    adopt(std::move(clients), std::move(keys));
}

void ClientListModel::adopt(QList<const Client*> clients, QList<BoxKey> keys)
{
    m_clients = std::move(clients);
    m_keys = keys.size() == m_clients.size() ? std::move(keys) : QList<BoxKey>();
    restart(false);
}

void ClientListModel::setBox(Box* box)
{
    letGoOfBox();
    m_box = box;
    if (box) {
        connect(box, &Box::changed, this, &ClientListModel::relistBox);
        connect(box, &QObject::destroyed, this, &ClientListModel::clear);
    }
    relistBox();
}

void ClientListModel::letGoOfBox()
{
    if (m_box)
        disconnect(m_box, nullptr, this, nullptr);
    m_box = nullptr;
    m_listFrom.reset();
    m_listing = false;
}

void ClientListModel::relistBox()
{
    restart(false, true);
}

bool ClientListModel::listMore()
{
    const qsizetype before = m_clients.size();
    if (!m_box) {
        m_listing = false;
        return false;
    }
    try {
        m_listFrom = ClientStore(*m_box).recordsFrom(m_listFrom, ListPart, m_clients, m_keys);
        m_listing = m_listFrom.has_value();
    } catch (const std::exception& e) {
        // What was read before it stays listed; records and keys stay paired
        // (a record that cannot be read adds neither).
        m_listing = false;
        logErrorToFile(QStringLiteral("Clienti non leggibili: ") + errorText(e), std::nullopt);
        emit unreadable(errorText(e));
    }
    return m_clients.size() > before;
}

const Client* ClientListModel::clientAtSource(int index) const
{
    return index >= 0 && index < m_clients.size() ? m_clients.at(index) : nullptr;
}

void ClientListModel::clear()
{
    letGoOfBox();
    m_slice.stop();
    beginResetModel();
    m_clients = {};
    m_owned = {};
    m_keys = {};
    m_rows = {};
    m_candidates = {};
    m_next = 0;
    endResetModel();
    emit countChanged();
    setSearching(false);
}

void ClientListModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    // A longer text finds a subset of what the shorter one found.
    const bool narrowing = !m_searching && !m_query.isEmpty() && query.contains(m_query, Qt::CaseInsensitive);
    m_query = query;
    emit queryChanged();
    restart(narrowing);
}

void ClientListModel::restart(bool narrowing, bool relist)
{
    m_slice.stop();
    beginResetModel();
    if (relist) {
        // The records listed so far may be gone with the box's change: no
        // row points at them from here on.
        m_clients = {};
        m_owned = {};
        m_keys = {};
        m_listFrom.reset();
        m_listing = m_box != nullptr;
        narrowing = false;
    }
    m_candidates = narrowing ? std::exchange(m_rows, {}) : QList<int>();
    m_narrowing = narrowing;
    m_rows.clear();
    m_next = 0;
    endResetModel();
    emit countChanged();
    setSearching(true);
    // A box is listed from the event loop: opening a screen over a large
    // registry, or changing one record, costs its frame no slice.
    if (relist)
        m_slice.start();
    else
        searchSlice(false);
}

void ClientListModel::finishSearch()
{
    if (m_searching)
        searchSlice(true);
}

void ClientListModel::searchSlice(bool unbounded)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_budget).count();
    // The clients left to look at; a box's next records are listed as the
    // search reaches them.
    const auto more = [this] {
        if (m_narrowing)
            return m_next < m_candidates.size();
        return m_next < m_clients.size() || (m_listing && listMore());
    };
    QList<int> found;
    while (more()) {
        const int index = m_narrowing ? m_candidates.at(m_next) : int(m_next);
        ++m_next;
        if (m_query.isEmpty() || m_rule(*m_clients.at(index), m_query))
            found.append(index);
        // The clock is cheap, but not free: read it every few clients.
        if (!unbounded && (m_next & 255) == 0 && clock.nsecsElapsed() >= budgetNs)
            break;
    }
    if (!found.isEmpty()) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + found.size() - 1));
        m_rows += found;
        endInsertRows();
        emit countChanged();
    }
    const bool left = m_narrowing ? m_next < m_candidates.size() : m_next < m_clients.size() || m_listing;
    if (left) {
        m_slice.start();
        return;
    }
    m_candidates = {};
    setSearching(false);
    emit searched();
}

void ClientListModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchingChanged();
}

int ClientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClientListModel::keyAt(int row) const
{
    return m_keys.isEmpty() ? QVariant() : keyVariant(m_keys.at(m_rows.at(row)));
}

QVariant ClientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Client& client = clientAt(index.row());
    switch (role) {
    case SourceIndexRole:
        return m_rows.at(index.row());
    case KeyRole:
        return keyAt(index.row());
    case Qt::DisplayRole:
    case NameRole:
        return client.name;
    case EmailRole:
        return client.email;
    case SubtitleRole:
        return client.email + QStringLiteral(" - ") + client.phone;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClientListModel::roleNames() const
{
    return {{SourceIndexRole, "sourceIndex"}, {KeyRole, "key"}, {NameRole, "name"}, {EmailRole, "email"},
        {SubtitleRole, "subtitle"}};
}
