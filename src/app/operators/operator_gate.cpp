#include "operator_gate.h"

#include "app_context_of.h"
#include "operators/operator_session.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

namespace
{
QVariantMap rowOf(const OperatorStore::Operator& op)
{
    return {{QStringLiteral("id"), op.id}, {QStringLiteral("name"), op.name},
        {QStringLiteral("role"), Permissions::roleKey(op.role)}};
}
} // namespace

OperatorGate::OperatorGate(OperatorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (!m_session)
        return;
    connect(m_session, &OperatorSession::changed, this, &OperatorGate::changed);
    connect(m_session, &OperatorSession::logCheckFinished, this, &OperatorGate::logProblemChanged);
    // Any touch or key counts as the operator still at the till.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

OperatorGate* OperatorGate::create(QQmlEngine* engine, QJSEngine*)
{
    AppContext* context = AppContext::of(engine);
    return new OperatorGate(context ? &context->operators() : nullptr); // owned by the engine
}

bool OperatorGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        if (m_session)
            m_session->activity();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool OperatorGate::loginRequired() const
{
    return m_session && m_session->loginRequired();
}

bool OperatorGate::locked() const
{
    return m_session && m_session->locked();
}

QString OperatorGate::currentName() const
{
    return m_session ? m_session->currentName() : QString();
}

QString OperatorGate::currentRole() const
{
    const auto op = m_session ? m_session->current() : std::nullopt;
    return op ? Permissions::roleKey(op->role) : QString();
}

QVariantList OperatorGate::operators() const
{
    QVariantList rows;
    if (m_session)
        for (const auto& op : m_session->store().operators())
            if (op.enabled)
                rows << rowOf(op);
    return rows;
}

QVariantList OperatorGate::titolari() const
{
    QVariantList rows;
    if (m_session)
        for (const auto& op : m_session->store().operators())
            if (op.enabled && op.role == OperatorRole::Titolare)
                rows << rowOf(op);
    return rows;
}

QString OperatorGate::logProblem() const
{
    return m_session ? m_session->logProblem() : QString();
}

QString OperatorGate::pendingLabel() const
{
    const auto action = Permissions::actionFromKey(m_pending);
    return action ? Permissions::actionLabel(*action) : QString();
}

QString OperatorGate::login(int operatorId, const QString& pin)
{
    if (!m_session)
        return {};
    return m_session->login(operatorId, pin).message;
}

void OperatorGate::lock()
{
    cancelPending();
    if (m_session)
        m_session->lock();
}

int OperatorGate::waitSeconds() const
{
    return m_session ? int((m_session->lockRemainingMs() + 999) / 1000) : 0;
}

QString OperatorGate::decide(const QString& action) const
{
    const auto parsed = Permissions::actionFromKey(action);
    if (!m_session || !parsed)
        return m_session ? QStringLiteral("refused") : QStringLiteral("allowed");
    switch (m_session->decide(*parsed)) {
    case Permissions::Decision::Allowed:
        return QStringLiteral("allowed");
    case Permissions::Decision::AskTitolare:
        return QStringLiteral("ask");
    case Permissions::Decision::Refused:
        break;
    }
    return QStringLiteral("refused");
}

void OperatorGate::request(const QString& action, const QJSValue& then, bool keep)
{
    const QString decision = decide(action);
    if (decision == QLatin1String("allowed")) {
        QJSValue(then).call();
        return;
    }
    if (decision == QLatin1String("refused")) {
        emit refused(QStringLiteral("Operazione non consentita: accedi con il tuo PIN"));
        return;
    }
    m_pending = action;
    m_then = then;
    m_keep = keep;
    emit pendingChanged();
    emit titolareNeeded();
}

QString OperatorGate::authorise(int titolareId, const QString& pin)
{
    const auto action = Permissions::actionFromKey(m_pending);
    if (!m_session || !action)
        return QStringLiteral("Nessuna operazione in attesa");
    const auto outcome = m_session->authorise(*action, titolareId, pin);
    if (!outcome.ok)
        return outcome.message;
    QJSValue then = m_then;
    const bool keep = m_keep;
    m_pending.clear();
    m_then = QJSValue();
    emit pendingChanged();
    // A page opens, or a dialog: the permission is taken now, unless the
    // action takes it itself when it starts.
    if (!keep)
        m_session->start(*action);
    then.call();
    return {};
}

void OperatorGate::cancelPending()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    m_then = QJSValue();
    emit pendingChanged();
}

bool OperatorGate::holds(const QString& action) const
{
    const auto parsed = Permissions::actionFromKey(action);
    return !m_session || (parsed && m_session->holds(*parsed));
}

void OperatorGate::release(const QString& action)
{
    if (const auto parsed = Permissions::actionFromKey(action); parsed && m_session)
        m_session->release(*parsed);
}
