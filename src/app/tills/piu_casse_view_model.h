#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppContext;
class ShopLink;

// State of "Più casse": the shop's server this till syncs with, entered by
// hand or pasted as prepare-shop-server.sh prints it, saved (the password
// into the secure store, the CA next to the preferences) or removed; and
// where the sync stands, for the page and the app bar's mark.
class PiuCasseViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString host MEMBER m_host NOTIFY fieldsChanged)
    Q_PROPERTY(QString port MEMBER m_port NOTIFY fieldsChanged)
    Q_PROPERTY(QString database MEMBER m_database NOTIFY fieldsChanged)
    Q_PROPERTY(QString till MEMBER m_till NOTIFY fieldsChanged)
    Q_PROPERTY(QString role MEMBER m_role NOTIFY fieldsChanged)
    // Empty keeps the saved password.
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString certificate MEMBER m_certificate NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool configured READ configured NOTIFY linkChanged)
    // "off", "connecting", "connected", "offline" or "failing".
    Q_PROPERTY(QString state READ state NOTIFY linkChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY linkChanged)
    Q_PROPERTY(qint64 pending READ pending NOTIFY linkChanged)

public:
    explicit PiuCasseViewModel(QObject* parent = nullptr);
    PiuCasseViewModel(AppContext& app, QObject* parent = nullptr);

    bool busy() const { return m_busy; }
    bool configured() const;
    QString state() const;
    QString stateText() const;
    qint64 pending() const;

    // Fills the fields from the lines the preparing script printed for
    // this till; false (and a message) when they are not those lines.
    // The saved setup into the fields, and the sync's state from now on
    // (once the page exists: the context is its engine's).
    Q_INVOKABLE void load();
    Q_INVOKABLE bool paste(const QString& text);
    Q_INVOKABLE void save();
    Q_INVOKABLE void removeServer();

    QCoro::Task<> store();
    QCoro::Task<> remove();

signals:
    void fieldsChanged();
    void busyChanged();
    void linkChanged();
    // A transient message for the page's message bar.
    void message(const QString& text);
    void saved();

private:
    AppContext& app() const;
    ShopLink& link() const;
    void setBusy(bool busy);
    // Runs a step of the page, then shows its outcome (or its failure).
    static QCoro::Task<> whileBusy(QPointer<PiuCasseViewModel> self, QCoro::Task<QString> work);
    QString refusal() const;

    QPointer<AppContext> m_app;
    bool m_busy = false;
    QString m_host;
    QString m_port;
    QString m_database;
    QString m_till;
    QString m_role;
    QString m_password;
    QString m_certificate;
};
