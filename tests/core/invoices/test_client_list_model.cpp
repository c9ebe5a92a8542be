// The clients a search picks, found a slice at a time on the event loop.
#include "invoices/client_list_model.h"
#include "invoices/client_store.h"
#include "invoices/invoice_ui.h"
#include "storage/record_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
QList<Client> manyClients(int count)
{
    QList<Client> clients;
    clients.reserve(count);
    for (int i = 0; i < count; ++i) {
        Client c;
        c.name = QStringLiteral("Cliente %1").arg(i);
        c.email = QStringLiteral("c%1@esempio.it").arg(i);
        c.phone = QStringLiteral("011 %1").arg(i * 7);
        clients.append(c);
    }
    return clients;
}

QList<int> shown(const ClientListModel& model)
{
    QList<int> rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows.append(model.index(i).data(ClientListModel::SourceIndexRole).toInt());
    return rows;
}
} // namespace

class TestClientListModel : public QObject
{
    Q_OBJECT

private slots:
    // A search too long for one slice goes on from the event loop, adding
    // rows as it goes, and ends with what the picker's rule finds.
    void searchRunsInSlices_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("everyone") << QString();
        QTest::newRow("broad") << QStringLiteral("c");
        QTest::newRow("upper case") << QStringLiteral("CLIENTE 12");
        QTest::newRow("phone") << QStringLiteral("011 7");
        QTest::newRow("nobody") << QStringLiteral("zzz");
    }
    void searchRunsInSlices()
    {
        QFETCH(QString, query);
        const QList<Client> clients = manyClients(20000);
        ClientListModel model(&clientMatches);
        model.setSliceBudget(std::chrono::microseconds(1));
        QSignalSpy searched(&model, &ClientListModel::searched);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setClients(clients);
        model.setQuery(query);
        QVERIFY(model.searching()); // 1 µs is never enough for 20,000 clients
        QVERIFY(searched.wait());
        QVERIFY(!model.searching());
        QCOMPARE(shown(model), filterClients(clients, query));
        if (!filterClients(clients, query).isEmpty())
            QVERIFY2(inserted.count() > 1, qPrintable(QString::number(inserted.count())));
    }

    // Typing on: a longer text searches what the shorter one found, and a
    // new text while a search runs drops the old one's rows.
    void newTextsRestartTheSearch()
    {
        const QList<Client> clients = manyClients(5000);
        ClientListModel model(&clientMatches);
        model.setClients(clients);
        model.setQuery(QStringLiteral("cliente 1"));
        model.finishSearch();
        model.setQuery(QStringLiteral("cliente 12"));
        model.finishSearch();
        QCOMPARE(shown(model), filterClients(clients, QStringLiteral("cliente 12")));

        model.setSliceBudget(std::chrono::microseconds(1));
        model.setQuery(QString());
        QVERIFY(model.searching());
        model.setQuery(QStringLiteral("c4999@"));
        QSignalSpy searched(&model, &ClientListModel::searched);
        QVERIFY(searched.wait());
        QCOMPARE(shown(model), QList<int>{4999});
        QCOMPARE(model.index(0).data(ClientListModel::NameRole).toString(), QStringLiteral("Cliente 4999"));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.searching());
    }

    // Over a box, the rows are the box's own records, listed as the search
    // reaches them; a change of the box lists it again (no row keeps a
    // record the change replaced), and a closed box leaves no rows.
    void boxRecordsAreListedWhereTheyAre()
    {
        QTemporaryDir dir;
        RecordStore store;
        ClientStore clients = ClientStore::open(store, dir.path());
        const QList<Client> many = manyClients(700); // several parts of the listing
        for (const Client& c : many)
            clients.add(c);
        ClientListModel model(&clientMatches);
        model.setSliceBudget(std::chrono::microseconds(1));
        QSignalSpy searched(&model, &ClientListModel::searched);
        model.setBox(&clients.box());
        QVERIFY(model.searching());
        QVERIFY(searched.wait());
        QCOMPARE(model.rowCount(), 700);
        QList<BoxKey> keys;
        const QList<const Client*> records = clients.records(keys);
        for (int row : {0, 255, 256, 699}) {
            QCOMPARE(&model.clientAt(row), records.at(row)); // not a copy
            QCOMPARE(model.keyAt(row), QVariant(qint64(keys.at(row).toInt())));
        }

        model.setQuery(QStringLiteral("cliente 69"));
        QVERIFY(searched.wait());
        QCOMPARE(shown(model), filterClients(many, QStringLiteral("cliente 69")));

        // Changed while a search runs: it starts again over the box as it is.
        model.setQuery(QStringLiteral("c"));
        QVERIFY(model.searching());
        Client renamed = many.at(3);
        renamed.name = QStringLiteral("Cliente 69 rinominato");
        clients.save(keys.at(3), renamed);
        model.setQuery(QStringLiteral("cliente 69"));
        QVERIFY(searched.wait());
        QCOMPARE(model.rowCount(), filterClients(many, QStringLiteral("cliente 69")).size() + 1);
        QCOMPARE(model.index(0).data(ClientListModel::NameRole).toString(), QStringLiteral("Cliente 69 rinominato"));
        QCOMPARE(model.clientAtSource(3)->name, renamed.name);

        store.closeAll();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.searching());
        QCOMPARE(model.clientAtSource(0), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestClientListModel)
#include "test_client_list_model.moc"
