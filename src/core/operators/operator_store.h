#pragma once

#include "permissions.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The operators of the till, in two tables of the shop's database file (the
// preference store's), on a connection of their own. The tables are made on
// open when missing. An operator is never deleted, only disabled, so the
// operations log keeps naming whoever did what.
class OperatorStore
{
public:
    struct Operator {
        qint64 id = 0;
        QString name;
        OperatorRole role = OperatorRole::Cassiere;
        QString pinHash;
        bool enabled = true;
        QSet<OperatorAction> granted;
        QSet<OperatorAction> denied;

        Permissions::Subject subject() const { return {role, enabled, granted, denied}; }
    };

    // AppError when the file cannot be opened or the tables cannot be made.
    explicit OperatorStore(const QString& databasePath);
    ~OperatorStore();
    OperatorStore(const OperatorStore&) = delete;
    OperatorStore& operator=(const OperatorStore&) = delete;

    // The SQL that makes the tables (also for whoever folds them into a
    // versioned schema).
    static QStringList schema();

    QString connectionName() const { return m_connection; }
    QString databasePath() const { return m_path; }

    QList<Operator> operators() const;
    std::optional<Operator> find(qint64 id) const;
    std::optional<Operator> findByName(const QString& name) const;
    // Any operator at all: the login is on.
    bool any() const;

    // Adds an operator with a PIN already hashed; the first one is always
    // the titolare. AppError with the reason when the name is empty or taken.
    qint64 add(const QString& name, OperatorRole role, const QString& pinHash);
    // AppError when the change would leave no enabled titolare.
    void setEnabled(qint64 id, bool enabled);
    void setRole(qint64 id, OperatorRole role);
    void setPinHash(qint64 id, const QString& pinHash);
    void setExceptions(qint64 id, const QSet<OperatorAction>& granted, const QSet<OperatorAction>& denied);

private:
    void requireTitolareLeft(qint64 id, std::optional<OperatorRole> newRole, std::optional<bool> newEnabled) const;

    QString m_path;
    QString m_connection;
};
