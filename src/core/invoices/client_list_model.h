#pragma once

#include "client.h"
#include "storage/record_value.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <optional>

class Box;

// The clients that a search text picks, as a list model for the screens.
// A registry may hold a hundred thousand clients: the search runs in
// slices of a few milliseconds on the event loop, so no frame waits for it,
// and rows are added as they are found. A text that narrows the previous
// one searches only the rows that one found. The clients of a box are read
// where they are, a part at a time as the search reaches them: nothing is
// copied, and nothing is listed in one step.
class ClientListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // A search is still running.
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    enum Role {
        SourceIndexRole = Qt::UserRole + 1, // the client's place in the list given
        KeyRole, // its store key (a number or a text), when keys were given
        NameRole,
        EmailRole,
        SubtitleRole, // e-mail and phone
    };
    // Whether the client matches a non-empty query.
    using Rule = bool (*)(const Client& client, const QString& query);

    explicit ClientListModel(Rule rule, QObject* parent = nullptr);

    // The clients to search, with their store keys in the same order (or
    // none); the search starts again over them.
    void setClients(QList<Client> clients, QList<BoxKey> keys = {});
    // The same over records the caller keeps, such as the records of an
    // open box: they must stay unchanged until the next setClients or
    // clear (a box's change signal is the moment to call it again).
    void setClients(QList<const Client*> clients, QList<BoxKey> keys);
    // The records of a "clients" box, read where they are. The box is
    // listed again from its start at each of its changes, and let go when
    // it closes.
    void setBox(Box* box);
    // Lets go of the clients (a closed picker).
    void clear();

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool searching() const { return m_searching; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int sourceIndex(int row) const { return m_rows.at(row); }
    const Client& clientAt(int row) const { return *m_clients.at(m_rows.at(row)); }
    // The client at a row's sourceIndex, as it is now; null when there is none.
    const Client* clientAtSource(int index) const;
    QVariant keyAt(int row) const;

    // The longest a slice of the search may run (4 ms).
    void setSliceBudget(std::chrono::microseconds budget) { m_budget = budget; }
    // Runs what is left of the search at once.
    void finishSearch();

signals:
    void queryChanged();
    void countChanged();
    void searchingChanged();
    // The search for the current query has gone through every client.
    void searched();
    // A record of the box could not be read: the list stops before it (the
    // reason is in the error log too).
    void unreadable(const QString& error);

private:
    void adopt(QList<const Client*> clients, QList<BoxKey> keys);
    void letGoOfBox();
    void relistBox();
    // Lists the box's next records; false when there are none left.
    bool listMore();
    // relist: the box's records are listed again from its start.
    void restart(bool narrowing, bool relist = false);
    void searchSlice(bool unbounded);
    void setSearching(bool searching);

    Rule m_rule;
    QList<Client> m_owned; // the clients given by value
    QList<const Client*> m_clients;
    QList<BoxKey> m_keys;
    QPointer<Box> m_box;
    std::optional<BoxKey> m_listFrom; // where the box's listing goes on
    bool m_listing = false; // records of the box are still to be listed
    QString m_query;
    QList<int> m_rows; // indexes into m_clients of the rows shown
    QList<int> m_candidates; // when narrowing: the previous search's rows
    bool m_narrowing = false;
    qsizetype m_next = 0; // next client (or candidate) to look at
    bool m_searching = false;
    std::chrono::microseconds m_budget{4000};
    QTimer m_slice;
};
