// The sale state's one owner: what a context starts from, what it recovers,
// and that two contexts share nothing but the store.
#include "app_context.h"
#include "sales/sale_context.h"
#include "sales/sale_journal.h"
#include "storage/preference_store.h"
#include "support/test_env.h"
#include "takings/takings.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using Json = nlohmann::ordered_json;

class TestSaleContext : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    // The day's total comes from the store; the start-up recovery records an
    // accepted sale (the total moves on and is announced) and reads the queue.
    void startsFromTheStore()
    {
        auto& prefs = m_root->prefs();
        Takings(prefs).setDailyTotal(12.5);
        SaleJournal journal(prefs);
        journal.begin(QStringLiteral("Contanti"),
            Json::parse(R"([{"aliquotaIVA":"22","imponibile":"3.68852459","importoIVA":"0.81147541"}])"), 4.50);
        journal.markAccepted(QStringLiteral("ID-9"));
        const UnsentReceipt queued
            = UnsentReceipt::create({{QStringLiteral("Acqua"), {1.0}}}, QStringLiteral("Contanti"), std::nullopt);
        prefs.setStringList(QStringLiteral("unsent_receipts"), {QString::fromStdString(queued.toJson().dump())});

        AppContext app(prefs, m_root->secure(), m_root->records());
        SaleContext& context = app.sale();
        QCOMPARE(context.dailyTotal().value(), 12.5);
        QCOMPARE(context.unsentQueue().size(), 0);
        QSignalSpy total(&context.dailyTotal(), &DailyTotalNotifier::valueChanged);
        context.recoverAtStart();
        QCOMPARE(total.size(), 1);
        QVERIFY(qAbs(context.dailyTotal().value() - 17.0) < 1e-9);
        QVERIFY(qAbs(Takings(prefs).dailyTotal() - 17.0) < 1e-9);
        QVERIFY(!journal.current());
        QCOMPARE(context.unsentQueue().size(), 1);
        QCOMPARE(context.unsentQueue().receipts()[0].cartItems, queued.cartItems);
    }

    // Two contexts on one store: a cart change, a queued sale or a flow in
    // one is not seen by the other.
    void contextsShareOnlyTheStore()
    {
        auto& prefs = m_root->prefs();
        AppContext firstApp(prefs, m_root->secure(), m_root->records());
        AppContext secondApp(prefs, m_root->secure(), m_root->records());
        SaleContext& first = firstApp.sale();
        SaleContext& second = secondApp.sale();
        first.cart().addItem(QStringLiteral("Acqua"), 1.0);
        first.unsentQueue().append(
            UnsentReceipt::create({{QStringLiteral("Torta"), {3.0}}}, QStringLiteral("Contanti"), std::nullopt));
        QVERIFY(second.cart().bucket().isEmpty());
        QCOMPARE(second.unsentQueue().size(), 0);
        first.ledger().addTransaction(2.0, QStringLiteral("Contanti"), QStringLiteral("22%"));
        QCOMPARE(first.dailyTotal().value(), 2.0);
        QCOMPARE(second.dailyTotal().value(), 0.0);
    }

    // QML types find the context (and its sale context) through their
    // engine, and never a context that is gone.
    void foundThroughItsEngine()
    {
        QObject engine;
        QCOMPARE(AppContext::of(&engine), nullptr);
        QCOMPARE(SaleContext::of(&engine), nullptr);
        auto context = std::make_unique<AppContext>(m_root->prefs(), m_root->secure(), m_root->records());
        context->attachTo(&engine);
        QCOMPARE(AppContext::of(&engine), context.get());
        QCOMPARE(SaleContext::of(&engine), &context->sale());
        context.reset();
        QCOMPARE(AppContext::of(&engine), nullptr);
        QCOMPARE(SaleContext::of(&engine), nullptr);
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestSaleContext)
#include "test_sale_context.moc"
