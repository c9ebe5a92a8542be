/*
 * Drives three list models from scripts of steps. A builder function creates one model and returns
 * it with the roles to read and its steps. walk() picks the builder from the data table, attaches
 * the model tester and the signal listeners, then runs the steps in order. Steps share the same
 * model, cart and catalogue, so each one starts from the state the previous one left, and moving
 * or removing a step changes what the later ones must expect.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_list_model.h"
#include "sale/cart_model.h"
#include "sale/product_list_model.h"
#include "sales/cart.h"
#include "support/cart_fixture.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <functional>
#include <memory>

// Every list model of the screens, walked through the changes it meets in
// use. After each step the rows must read as expected and the model must
// have announced exactly the expected signals; QAbstractItemModelTester
// checks on the way that every announcement matches what the rows became.

namespace
{
// act runs when the script is walked, not when it is built, so it captures pointers by value and
// whatever they point to must live until the walk ends.
struct Step {
    QString what;
    std::function<void()> act;
    QStringList rows; // each row's roles joined with "|"
    QStringList events; // "insert a-b", "remove a-b", "reset", "change a-b"
};

// The order of roles sets the order of the parts in a row's text, so the expected rows have to
// follow it.
struct Script {
    QAbstractItemModel* model = nullptr;
    QList<int> roles;
    QList<Step> steps;
};

// Builds the model (owned by `owner`) and its steps over the given cart and catalogue.
using Build = Script (*)(QObject* owner, Cart* cart, Catalogue* catalogue, Catalogue* otherCatalogue);

// Both ends are inclusive, as in the model signals: one row at index 1 reads "1-1".
QString span(int first, int last)
{
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

Script cartScript(QObject* owner, Cart* cart, Catalogue*, Catalogue*)
{
    auto* model = new CartModel(cart, owner);
    // Returns an action instead of adding at once. The name is kept as a bare pointer, which works
    // because the steps pass string literals.
    const auto add
        = [cart](const char* name, double price) { return [=] { cart->addItem(QString::fromUtf8(name), price); }; };
    // A second Acqua goes next to the first, so it is inserted at 1 and pushes Torta to row 2, the
    // row removed next. The 10% discount turns 1.00 into 0.90 on both rows, and that is expected
    // as a removal and an insertion of 0-1, not as a data change.
    return {model, {CartModel::TitleRole},
        {
            {"first unit", add("Acqua", 1.0), {"Acqua - €1.00"}, {"insert 0-0"}},
            {"another line", add("Torta", 3.0), {"Acqua - €1.00", "Torta - €3.00"}, {"insert 1-1"}},
            {"a unit inside its line", add("Acqua", 1.0), {"Acqua - €1.00", "Acqua - €1.00", "Torta - €3.00"},
                {"insert 1-1"}},
            {"last row removed", [model] { model->removeAt(2); }, {"Acqua - €1.00", "Acqua - €1.00"}, {"remove 2-2"}},
            {"every price changes", [cart] { cart->applyDiscountDirectly({}, 0.10); },
                {"Acqua - €0.90", "Acqua - €0.90"}, {"remove 0-1", "insert 0-1"}},
            {"cleared", [model] { model->clear(); }, {}, {"remove 0-1"}},
        }};
}

Script productScript(QObject* owner, Cart*, Catalogue* catalogue, Catalogue* other)
{
    auto* model = new ProductListModel(owner);
    const auto set = [=](QStringList names, Catalogue* c) { return [=] { model->setItems(names, c); }; };
    // With the same catalogue, setItems must announce just the difference: adding Due between Uno
    // and Tre is "insert 1-1", and equal names announce nothing. A different catalogue resets the
    // model even where a name stays, since its price may differ: Cinque goes back to "---" because
    // it was added to the first catalogue only.
    return {model, {ProductListModel::NameRole, ProductListModel::PriceTextRole},
        {
            {"first catalogue", set({"Uno", "Tre"}, catalogue), {"Uno|---", "Tre|---"}, {"reset"}},
            {"a name in the middle", set({"Uno", "Due", "Tre"}, catalogue), {"Uno|---", "Due|---", "Tre|---"},
                {"insert 1-1"}},
            {"the same names", set({"Uno", "Due", "Tre"}, catalogue), {"Uno|---", "Due|---", "Tre|---"}, {}},
            {"head and middle gone", set({"Tre"}, catalogue), {"Tre|---"}, {"remove 0-1"}},
            {"replaced", set({"Quattro", "Cinque"}, catalogue), {"Quattro|---", "Cinque|---"},
                {"remove 0-0", "insert 0-1"}},
            {"a price appears",
                [=] {
                    catalogue->addNewItem(
                        QStringLiteral("Snack"), QStringLiteral("Cinque"), 2.5, QStringLiteral("22%"), {});
                    // The new price is announced by this call, as one change over rows 0-1,
                    // although the text of Quattro stays the same.
                    model->refreshPrices();
                },
                {"Quattro|---", "Cinque|€2.50"}, {"change 0-1"}},
            {"another catalogue", set({"Cinque"}, other), {"Cinque|---"}, {"reset"}},
            {"emptied", set({}, other), {}, {"remove 0-0"}},
        }};
}

Script catalogueScript(QObject* owner, Cart*, Catalogue* catalogue, Catalogue*)
{
    auto* model = new CatalogueListModel(owner);
    // The filter set before any catalogue is silent but remembered, so setCatalogue() shows
    // Popcorn alone. Headers have no stock text, hence the trailing "|". A stock update reaches
    // the model from the catalogue itself and is announced over the header and its item. Removing
    // the last item that passes the filter takes its header away too.
    return {model, {CatalogueListModel::KindRole, CatalogueListModel::NameRole, CatalogueListModel::StockRole},
        {
            {"filter before any catalogue", [=] { model->setFilter(QStringLiteral("Popcorn")); }, {}, {}},
            {"catalogue set", [=] { model->setCatalogue(catalogue); }, {"header|Snack|", "item|Popcorn|0"}, {"reset"}},
            {"stock changes in place", [=] { catalogue->updateStock(QStringLiteral("Popcorn"), 5); },
                {"header|Snack|", "item|Popcorn|5"}, {"change 0-1"}},
            {"group collapsed", [=] { model->toggleGroup(QStringLiteral("Snack")); }, {"header|Snack|"}, {"reset"}},
            {"group expanded", [=] { model->toggleGroup(QStringLiteral("Snack")); },
                {"header|Snack|", "item|Popcorn|5"}, {"reset"}},
            {"another filter", [=] { model->setFilter(QStringLiteral("Patatine")); },
                {"header|Snack|", "item|Patatine|0"}, {"reset"}},
            {"filtered item removed",
                [=] { catalogue->removeItem(QStringLiteral("Snack"), QStringLiteral("Patatine")); }, {}, {"reset"}},
        }};
}

QStringList rowsOf(const QAbstractItemModel& model, const QList<int>& roles)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList parts;
        // A role without a value becomes empty text, so the number of separators is the same in
        // every row.
        for (int role : roles)
            parts << model.data(model.index(r, 0), role).toString();
        rows << parts.join(QLatin1Char('|'));
    }
    return rows;
}
} // namespace

// Lets the test data table carry a builder as a column value, for addColumn and QFETCH.
Q_DECLARE_METATYPE(Build)

class TestListModels : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each data row as well, so every script starts with its own cart.
    void init() { m_fixture = std::make_unique<CartFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void walk_data()
    {
        QTest::addColumn<Build>("build");
        QTest::newRow("CartModel") << Build(&cartScript);
        QTest::newRow("ProductListModel") << Build(&productScript);
        QTest::newRow("CatalogueListModel") << Build(&catalogueScript);
    }

    void walk()
    {
        QFETCH(Build, build);
        TestDataRoot root;
        Catalogue catalogue{root.prefs()};
        catalogue.initializeData();
        Catalogue other{root.prefs()};
        other.initializeData();
        // Declared after the catalogues, so the model it owns is destroyed before the data it
        // reads.
        QObject owner;
        const Script script = build(&owner, &m_fixture->cart, &catalogue, &other);
        QAbstractItemModel* model = script.model;
        // Attached before the first step so that it follows every change. In this mode a broken
        // model contract is reported as a test failure.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QStringList events;
        connect(model, &QAbstractItemModel::rowsInserted, &owner,
            [&](const QModelIndex&, int a, int b) { events << QStringLiteral("insert ") + span(a, b); });
        connect(model, &QAbstractItemModel::rowsRemoved, &owner,
            [&](const QModelIndex&, int a, int b) { events << QStringLiteral("remove ") + span(a, b); });
        connect(model, &QAbstractItemModel::modelReset, &owner, [&] { events << QStringLiteral("reset"); });
        connect(model, &QAbstractItemModel::dataChanged, &owner, [&](const QModelIndex& a, const QModelIndex& b) {
            events << QStringLiteral("change ") + span(a.row(), b.row());
        });
        // No script expects a move or a layout change, so recording them makes a step fail if one
        // occurs.
        connect(model, &QAbstractItemModel::rowsMoved, &owner, [&] { events << QStringLiteral("move"); });
        connect(model, &QAbstractItemModel::layoutChanged, &owner, [&] { events << QStringLiteral("layout"); });

        // The first step of each script counts its rows from an empty model.
        QCOMPARE(model->rowCount(), 0);
        for (const Step& step : script.steps) {
            // Cleared per step, so the list compared below holds the signals of this step alone.
            events.clear();
            step.act();
            // A mismatch ends the walk here, since the later steps depend on this state. The
            // step's name goes into the message to tell which one failed.
            QVERIFY2(rowsOf(*model, script.roles) == step.rows,
                qPrintable(step.what + QStringLiteral(": rows ") + rowsOf(*model, script.roles).join(", ")));
            QVERIFY2(events == step.events, qPrintable(step.what + QStringLiteral(": events ") + events.join(", ")));
        }
    }

private:
    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_MAIN(TestListModels)
#include "test_list_models.moc"
