#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class OperatorSession;
class QQmlEngine;
class QJSEngine;

// The screens' side of the operators: who is at the till, the PIN pad's
// login, and the gate every guarded action goes through. An action the
// operator may not do asks for a titolare's PIN (titolareNeeded); once it is
// typed the action runs. With no operator configured every action runs at
// once, as in a shop of one. One per QML engine.
class OperatorGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loginRequired READ loginRequired NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString currentRole READ currentRole NOTIFY changed)
    // The enabled operators, for the PIN pad: {id, name, role}.
    Q_PROPERTY(QVariantList operators READ operators NOTIFY changed)
    Q_PROPERTY(QVariantList titolari READ titolari NOTIFY changed)
    // What the check of the log at start found; empty when it holds.
    Q_PROPERTY(QString logProblem READ logProblem NOTIFY logProblemChanged)
    // The action waiting for a titolare's PIN, in words; empty when none.
    Q_PROPERTY(QString pendingLabel READ pendingLabel NOTIFY pendingChanged)

public:
    explicit OperatorGate(OperatorSession* session, QObject* parent = nullptr);
    static OperatorGate* create(QQmlEngine* engine, QJSEngine*);

    bool loginRequired() const;
    bool locked() const;
    QString currentName() const;
    QString currentRole() const;
    QVariantList operators() const;
    QVariantList titolari() const;
    QString logProblem() const;
    QString pendingLabel() const;

    // Empty when the operator is in, else why not.
    Q_INVOKABLE QString login(int operatorId, const QString& pin);
    Q_INVOKABLE void lock();
    // Seconds left of the wait after wrong PINs.
    Q_INVOKABLE int waitSeconds() const;
    // "allowed", "ask" or "refused" for an action key ("annullamento", ...).
    Q_INVOKABLE QString decide(const QString& action) const;
    // Runs then now when the operator may; otherwise asks for a titolare's
    // PIN first. keep: the titolare's permission stays for the code the
    // action runs (a void takes it when it starts; a page holds it while it
    // is open and releases it).
    Q_INVOKABLE void request(const QString& action, const QJSValue& then, bool keep = false);
    // The titolare's PIN for the waiting action; empty when it runs.
    Q_INVOKABLE QString authorise(int titolareId, const QString& pin);
    Q_INVOKABLE void cancelPending();
    Q_INVOKABLE bool holds(const QString& action) const;
    Q_INVOKABLE void release(const QString& action);

signals:
    void changed();
    void logProblemChanged();
    void pendingChanged();
    void titolareNeeded();
    void refused(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<OperatorSession> m_session;
    QString m_pending;
    QJSValue m_then;
    bool m_keep = false;
};
