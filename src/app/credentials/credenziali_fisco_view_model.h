#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AppContext;
class PortalClient;
class PreferenceStore;
class SecureStore;

// State of the tax-portal credentials page: the five fields kept in the
// secure store, saving, clearing, and one portal login before the portal's
// home page is opened in the browser.
class CredenzialiFiscoViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString codiceFiscale MEMBER m_codiceFiscale NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString codicePin MEMBER m_codicePin NOTIFY fieldsChanged)
    Q_PROPERTY(QString utenza1 MEMBER m_utenza1 NOTIFY fieldsChanged)
    Q_PROPERTY(QString utenza2 MEMBER m_utenza2 NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // True once the stored credentials have been read into the fields.
    Q_PROPERTY(bool loaded READ loaded NOTIFY fieldsReset)
    // From day 80 after the last save: renew the password (empty otherwise).
    Q_PROPERTY(QString reminder READ reminder NOTIFY reminderChanged)

public:
    // Made by QML: the stores of the engine's app context.
    explicit CredenzialiFiscoViewModel(QObject* parent = nullptr);
    // The stores of that context.
    explicit CredenzialiFiscoViewModel(AppContext& app, QObject* parent = nullptr);

    // The secure-store keys in the order of the page's fields.
    static const QStringList& keys();
    // The portal's home page, opened in the browser.
    static QUrl portalHomeUrl();

    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    QString reminder() const { return m_reminder; }

    // Today's date for the credentials' age; the system's unless a test sets another.
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

    // The portal client the login uses; without one, the sale context's of
    // the page's QML engine. It must outlive the page.
    void setPortal(PortalClient* portal) { m_portal = portal; }

    Q_INVOKABLE void loadStoredCredentials();
    Q_INVOKABLE void storeCredentials();
    Q_INVOKABLE void clearCredentials();
    Q_INVOKABLE void openAgenziaEntrate();
    // Saves the fields, then logs in to the portal once with them: the
    // answer comes as loginTested.
    Q_INVOKABLE void testLogin();

    // The same operations for callers that await them.
    QCoro::Task<> load();
    QCoro::Task<> store();
    QCoro::Task<> clear();
    QCoro::Task<> loginAndOpenPortal();
    QCoro::Task<> saveAndTestLogin();

signals:
    void fieldsChanged();
    void busyChanged();
    // A transient message for the page's message bar.
    void message(const QString& text);
    // The fields were replaced from the store (load) or emptied (clear).
    void fieldsReset();
    void reminderChanged();
    // The login test's outcome, in words for the screen.
    void loginTested(bool ok, const QString& text);

private:
    AppContext* m_app = nullptr;
    QString* field(int index);
    void setBusy(bool busy);
    AppContext& app() const;
    PreferenceStore& prefs() const;
    SecureStore& secure() const;
    void updateReminder();
    // One login through the application's portal client, busy meanwhile.
    QCoro::Task<> login();

    QString m_codiceFiscale;
    QString m_password;
    QString m_codicePin;
    QString m_utenza1;
    QString m_utenza2;
    bool m_busy = false;
    bool m_loaded = false;
    PortalClient* m_portal = nullptr;
    QString m_reminder;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
};
