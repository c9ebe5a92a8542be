#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Cart;

// What the customer display shows. It follows the one cart: the last item
// added with its price and the running total while a sale is made; once the
// sale is paid (SaleCounter's salePaid) what was paid, the change for cash
// and a thank-you; and after a while with nothing happening and nothing in
// the cart, the shop's name alone. It has no controls.
class CustomerDisplayModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "idle" (the shop's name alone), "sale" or "paid".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString lastItem READ lastItem NOTIFY changed)
    Q_PROPERTY(QString lastPrice READ lastPrice NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString paidText READ paidText NOTIFY changed)
    // Empty when the cash handed over was not picked, or for a card.
    Q_PROPERTY(QString changeText READ changeText NOTIFY changed)
    // How long the display waits, with nothing happening and the cart
    // empty, before it shows the shop's name alone.
    Q_PROPERTY(int idleMs READ idleMs WRITE setIdleMs NOTIFY idleMsChanged)
public:
    static constexpr int DefaultIdleMs = 60 * 1000;

    explicit CustomerDisplayModel(QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;
    // The cart followed; unset, the cart of the engine's sale context.
    void setCart(Cart* cart);

    QString state() const;
    QString lastItem() const { return m_lastItem; }
    QString lastPrice() const { return m_lastPrice; }
    QString totalText() const;
    QString paidText() const { return m_paidText; }
    QString changeText() const { return m_changeText; }
    int idleMs() const { return m_idle.interval(); }
    void setIdleMs(int ms);

    Q_INVOKABLE void showPaid(double paid, bool cash, double change, bool hasChange);

signals:
    void changed();
    void idleMsChanged();

private:
    enum class State { Idle, Sale, Paid };
    void cartChanged();
    void becomeIdle();

    QPointer<Cart> m_cart;
    QHash<QString, qsizetype> m_units; // units per line, to see which one grew
    State m_state = State::Idle;
    QString m_lastItem;
    QString m_lastPrice;
    QString m_paidText;
    QString m_changeText;
    QTimer m_idle;
};
