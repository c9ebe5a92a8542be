#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class OperatorStore;

// Who did what at the till, append-only, in its own table of the shop's
// database. Each row carries the SHA-256 of the row before it, and its own
// over all its fields, so that a row changed or taken away outside the
// application breaks the chain; triggers refuse changes from inside it.
class OperationLog
{
public:
    struct Entry {
        qint64 id = 0;
        QDateTime at; // UTC
        QString operatorName;
        QString authorisedBy; // the titolare who allowed it on the spot, if any
        QString action; // a stored key: "accesso", "annullamento", ...
        QString details;
        QString prevHash;
        QString hash;
    };
    struct Filter {
        QDate day; // local day; none for every day
        QString operatorName; // empty for all
        QString action; // empty for all
    };
    struct Check {
        bool intact = true;
        qint64 firstBadId = 0; // the first row that does not follow
        QString problem; // for the owner, in Italian; empty when intact
    };

    // The keys of the rows the application writes.
    static QString loginKey() { return QStringLiteral("accesso"); }
    static QString failedPinKey() { return QStringLiteral("pinErrato"); }
    static QString authorisedKey() { return QStringLiteral("autorizzazione"); }
    static QString voidKey() { return QStringLiteral("annullamento"); }
    static QString closeKey() { return QStringLiteral("chiusura"); }
    static QString settingsKey() { return QStringLiteral("impostazioni"); }
    static QString drawerKey() { return QStringLiteral("cassetto"); }
    static QString priceKey() { return QStringLiteral("prezzo"); }
    static QString operatorsKey() { return QStringLiteral("operatori"); }
    // The Italian name of a row's action, for the screens and the export.
    static QString actionLabel(const QString& key);
    static QStringList actionKeys();
    // An amount as the log writes it: "4,00".
    static QString amountText(double amount);

    explicit OperationLog(OperatorStore& store);

    // Appends one row in one commit; AppError when it cannot be written.
    Entry append(const QDateTime& at, const QString& operatorName, const QString& authorisedBy, const QString& action,
        const QString& details);
    // Oldest first.
    QList<Entry> entries(const Filter& filter = {}) const;
    // Walks the whole chain.
    Check check() const;
    // The wrong PINs typed since the last right one, and when the last was typed.
    QPair<int, QDateTime> failuresSinceLogin() const;

    static QString hashOf(const Entry& entry);
    static QString genesisHash() { return QString(64, QLatin1Char('0')); }

private:
    OperatorStore& m_store;
};
