#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class OperatorSession;

// The "Operatori" page: the list of operators, adding one, a new PIN, the
// role, disabling, the exceptions to the role, and the two settings (idle
// time, discount threshold). Every change goes through the session, which
// refuses it to anyone but the titolare and writes it to the log.
class OperatoriViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // {id, name, role, enabled, granted: [action keys], denied: [action keys]}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // {key, label, cassiere}: every guarded action, and whether a cassiere
    // may do it by role.
    Q_PROPERTY(QVariantList actions READ actions CONSTANT)
    Q_PROPERTY(int idleMinutes READ idleMinutes NOTIFY changed)
    Q_PROPERTY(QString discountThreshold READ discountThreshold NOTIFY changed)

public:
    explicit OperatoriViewModel(QObject* parent = nullptr);

    QVariantList rows() const;
    QVariantList actions() const;
    int idleMinutes() const;
    QString discountThreshold() const;

    // Each returns an empty text when done, else why not.
    Q_INVOKABLE QString addOperator(const QString& name, const QString& role, const QString& pin);
    Q_INVOKABLE QString setEnabled(int id, bool enabled);
    Q_INVOKABLE QString setRole(int id, const QString& role);
    Q_INVOKABLE QString changePin(int id, const QString& pin);
    // mode: "ruolo" (as the role says), "concessa" or "negata".
    Q_INVOKABLE QString setException(int id, const QString& action, const QString& mode);
    Q_INVOKABLE QString setIdleMinutes(const QString& minutes);
    Q_INVOKABLE QString setDiscountThreshold(const QString& percent);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void changed();

private:
    QPointer<OperatorSession> m_session;
};
