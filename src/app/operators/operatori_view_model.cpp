/*
 * Backs the operators page: it turns the session's operators and settings into plain values for
 * QML, and the page's texts back into typed calls on the session. Nothing is cached here, so after
 * the session's changed signal the page reads everything again from the store. Until
 * componentComplete() has found the app context there is no session: the getters then give an
 * empty list or the defaults, and the edits return a refusal text.
 */
#include "operatori_view_model.h"

#include "app_context_of.h"
#include "operators/operator_session.h"

#include <QLocale>

namespace
{
// Walks allActions() instead of the set, because a QSet has no fixed iteration order; the keys of
// every operator thus come out in the same order.
QStringList keysOf(const QSet<OperatorAction>& actions)
{
    QStringList keys;
    for (const OperatorAction action : Permissions::allActions())
        if (actions.contains(action))
            keys << Permissions::actionKey(action);
    return keys;
}

QString noSession()
{
    return QStringLiteral("Operatori non disponibili");
}
} // namespace

OperatoriViewModel::OperatoriViewModel(QObject* parent)
    : QObject(parent)
{
}

void OperatoriViewModel::componentComplete()
{
    AppContext* context = appContextOf(this);
    if (!context)
        return;
    m_session = &context->operators();
    connect(m_session, &OperatorSession::changed, this, &OperatoriViewModel::changed);
    // Bindings evaluated before this point saw no session, so they are told to read again.
    emit changed();
}

QVariantList OperatoriViewModel::rows() const
{
    QVariantList rows;
    if (!m_session)
        return rows;
    for (const auto& op : m_session->store().operators())
        rows << QVariantMap{{QStringLiteral("id"), op.id}, {QStringLiteral("name"), op.name},
            {QStringLiteral("role"), Permissions::roleKey(op.role)}, {QStringLiteral("enabled"), op.enabled},
            {QStringLiteral("granted"), keysOf(op.granted)}, {QStringLiteral("denied"), keysOf(op.denied)}};
    return rows;
}

QVariantList OperatoriViewModel::actions() const
{
    QVariantList list;
    for (const OperatorAction action : Permissions::allActions())
        list << QVariantMap{{QStringLiteral("key"), Permissions::actionKey(action)},
            {QStringLiteral("label"), Permissions::actionLabel(action)},
            {QStringLiteral("cassiere"), Permissions::roleAllows(OperatorRole::Cassiere, action)}};
    return list;
}

int OperatoriViewModel::idleMinutes() const
{
    return m_session ? m_session->idleMinutes() : OperatorSession::DefaultIdleMinutes;
}

QString OperatoriViewModel::discountThreshold() const
{
    const double value = m_session ? m_session->discountThreshold() : OperatorSession::DefaultDiscountThreshold;
    // Six significant digits without trailing zeros, with the Italian comma: 10.0 gives "10" and
    // 12.5 gives "12,5", a form setDiscountThreshold() can read back.
    return QLocale(QLocale::Italian).toString(value, 'g', 6);
}

QString OperatoriViewModel::addOperator(const QString& name, const QString& role, const QString& pin)
{
    if (!m_session)
        return noSession();
    const auto parsed = Permissions::roleFromKey(role);
    if (!parsed)
        return QStringLiteral("Scegli il ruolo");
    return m_session->addOperator(name, *parsed, pin).message;
}

QString OperatoriViewModel::setEnabled(int id, bool enabled)
{
    return m_session ? m_session->setEnabled(id, enabled).message : noSession();
}

QString OperatoriViewModel::setRole(int id, const QString& role)
{
    const auto parsed = Permissions::roleFromKey(role);
    if (!m_session || !parsed)
        return noSession();
    return m_session->setRole(id, *parsed).message;
}

QString OperatoriViewModel::changePin(int id, const QString& pin)
{
    return m_session ? m_session->changePin(id, pin).message : noSession();
}

QString OperatoriViewModel::setException(int id, const QString& action, const QString& mode)
{
    const auto parsed = Permissions::actionFromKey(action);
    if (!m_session || !parsed)
        return noSession();
    const auto op = m_session->store().find(id);
    if (!op)
        return QStringLiteral("Operatore non trovato");
    // The session takes both sets whole, so the operator's current ones are copied, edited and
    // handed back; the exceptions for other actions stay as they were.
    QSet<OperatorAction> granted = op->granted;
    QSet<OperatorAction> denied = op->denied;
    // Removing the action from both sets first keeps it from being granted and denied at once.
    // With the action in denied, "concessa" moves it to granted, while "ruolo", which matches
    // neither branch below, leaves it in neither set.
    granted.remove(*parsed);
    denied.remove(*parsed);
    if (mode == QLatin1String("concessa"))
        granted.insert(*parsed);
    else if (mode == QLatin1String("negata"))
        denied.insert(*parsed);
    return m_session->setExceptions(id, granted, denied).message;
}

QString OperatoriViewModel::setIdleMinutes(const QString& minutes)
{
    if (!m_session)
        return noSession();
    bool ok = false;
    // Only the form is checked here: " 15 " gives 15, while an empty text or "15m" fails. The
    // number itself is passed on to the session.
    const int value = minutes.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Scrivi i minuti in cifre");
    return m_session->setIdleMinutes(value).message;
}

QString OperatoriViewModel::setDiscountThreshold(const QString& percent)
{
    if (!m_session)
        return noSession();
    bool ok = false;
    const double value = QLocale(QLocale::Italian).toDouble(percent.trimmed(), &ok);
    if (!ok)
        return QStringLiteral("Scrivi la soglia in cifre, per esempio 10 o 12,5");
    return m_session->setDiscountThreshold(value).message;
}
