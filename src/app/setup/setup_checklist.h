#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What a till still lacks before it can certify and print a sale: the
// company data, the portal credentials, the receipt printer and, when the RT
// printer is in use, its address. The first-use setup and the home screen's
// reminder read it; each page that sets one of them up is where it is mended.
class SetupChecklist : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The names of what is missing, in the order of the setup's steps.
    Q_PROPERTY(QStringList missing READ missing NOTIFY missingChanged)
    // True once the first check has ended (the keyring answers later).
    Q_PROPERTY(bool checked READ checked NOTIFY missingChanged)
    // The setup is offered at this start: a new install that has not been
    // through it (or closed it) yet.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    explicit SetupChecklist(QObject* parent = nullptr);

    static QString companyItem() { return QStringLiteral("Dati aziendali"); }
    static QString credentialsItem() { return QStringLiteral("Credenziali del portale"); }
    static QString printerItem() { return QStringLiteral("Stampante scontrini"); }
    static QString rtItem() { return QStringLiteral("Indirizzo della stampante RT"); }

    QStringList missing() const { return m_missing; }
    bool checked() const { return m_checked; }
    bool pending() const;

    // Reads everything again (the secure store asynchronously).
    Q_INVOKABLE void refresh();
    // The setup has been seen: it is not offered again at start.
    Q_INVOKABLE void finish();

    QCoro::Task<> check();

signals:
    void missingChanged();
    void pendingChanged();

private:
    QStringList m_missing;
    bool m_checked = false;
};
