#pragma once

#include "operation_log.h"
#include "operator_store.h"
#include "permissions.h"
#include "pin_lockout.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <thread>

class PreferenceStore;

// Who is at the till now. With no operator in the store the login is off and
// everything is allowed, as for a shop of one; the first operator made is the
// titolare and turns the login on. Logging in, wrong PINs, the titolare's
// PIN typed on the spot and the changes to the operators all reach the
// operations log. Lives in the app context.
class OperatorSession : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    struct Outcome {
        bool ok = false;
        QString message; // for the screen, in Italian; empty when ok
    };
    // Who did an action and who allowed it, taken when it started.
    struct Who {
        QString operatorName;
        QString authorisedBy;
    };

    static constexpr int DefaultIdleMinutes = 10;
    static constexpr double DefaultDiscountThreshold = 10.0;

    OperatorSession(
        OperatorStore& store, OperationLog& log, PreferenceStore& prefs, Clock clock = {}, QObject* parent = nullptr);
    ~OperatorSession() override;

    OperatorStore& store() { return m_store; }
    OperationLog& log() { return m_log; }

    bool loginRequired() const;
    // The login is on and nobody has logged in (or the idle time passed).
    bool locked() const { return loginRequired() && !m_current; }
    std::optional<OperatorStore::Operator> current() const;
    QString currentName() const;
    // What the check of the log at start found; empty when the chain holds
    // (or while the check still runs: it reads the whole log, on a thread
    // of its own, so that a long-used till starts as fast as a new one).
    QString logProblem() const { return m_logProblem; }
    bool logChecked() const { return m_logChecked; }

    Outcome login(qint64 operatorId, const QString& pin);
    void lock();
    // The operator touched the screen or typed: the idle time starts again.
    void activity();
    // Locks when the idle time has passed; true when it did.
    bool checkIdle();
    qint64 lockRemainingMs() const { return m_lockout.remainingMs(); }

    int idleMinutes() const;
    Outcome setIdleMinutes(int minutes);
    // The discount, in percent, above which a cassiere needs the titolare.
    double discountThreshold() const;
    Outcome setDiscountThreshold(double percent);

    Permissions::Decision decide(OperatorAction action) const;
    // A discount of the given percentage: above the threshold it is the
    // titolare's decision, otherwise a sale's.
    Permissions::Decision decideDiscount(double percent) const;
    // A titolare types the PIN on the spot for an action the operator at the
    // till may not do: the permission holds until it is taken (by the
    // action), released, or the operator changes.
    Outcome authorise(OperatorAction action, qint64 titolareId, const QString& pin);
    // Whether the action may start now: allowed by the role, or by a
    // titolare's permission, which is then taken. Who did it and who allowed
    // it come back for its row in the log; nothing when it may not start.
    std::optional<Who> start(OperatorAction action);
    // Whether a page for the action may stay open and work: allowed by the
    // role, or a titolare's permission is held for it.
    bool holds(OperatorAction action) const;
    void release(OperatorAction action);

    // Ties who started an action to what it works on (a document being
    // voided), for the row written when it ends.
    void bind(const QString& subject, const Who& who) { m_bound.insert(subject, who); }
    Who takeBound(const QString& subject);
    Who now() const;

    // A row for the log, when the login is on; a failure to write it goes to
    // the error log and never stops the action.
    void record(const QString& action, const QString& details, const Who& who);
    void record(const QString& action, const QString& details) { record(action, details, now()); }

    // Managing operators: the titolare (or a titolare's permission) only,
    // except for the first operator, who becomes the titolare.
    Outcome addOperator(const QString& name, OperatorRole role, const QString& pin);
    Outcome setEnabled(qint64 id, bool enabled);
    Outcome setRole(qint64 id, OperatorRole role);
    Outcome changePin(qint64 id, const QString& pin);
    Outcome setExceptions(qint64 id, const QSet<OperatorAction>& granted, const QSet<OperatorAction>& denied);

signals:
    void changed();
    void operatorsChanged();
    // A row was added to the log.
    void logged();
    // The check of the log at start is done (logProblem says how it went).
    void logCheckFinished();

private:
    void startLogCheck();
    bool mayManage() const;
    Outcome refusedOutcome() const;
    Outcome manage(const std::function<QString()>& change, const QString& details);
    void setCurrent(std::optional<qint64> id);

    OperatorStore& m_store;
    OperationLog& m_log;
    PreferenceStore& m_prefs;
    Clock m_clock;
    PinLockout m_lockout;
    std::optional<OperatorStore::Operator> m_current;
    QDateTime m_lastActivity;
    QHash<OperatorAction, QString> m_grants;
    QHash<QString, Who> m_bound;
    QString m_logProblem;
    bool m_logChecked = false;
    std::thread m_logCheck;
    QTimer m_idleCheck;
};
