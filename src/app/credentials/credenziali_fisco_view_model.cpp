#include "credenziali_fisco_view_model.h"

#include "backup/shop_restore.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "home/app_state.h"
#include "portal/receipt_service.h"
#include "portal/session_manager.h"
#include "sales/sale_context.h"
#include "storage/credential_age.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQmlEngine>

CredenzialiFiscoViewModel::CredenzialiFiscoViewModel(QObject* parent)
    : QObject(parent)
{
}

CredenzialiFiscoViewModel::CredenzialiFiscoViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(&app)
{
}

const QStringList& CredenzialiFiscoViewModel::keys()
{
    static const QStringList list = {QStringLiteral("codiceFiscale"), QStringLiteral("password"),
        QStringLiteral("codicePin"), QStringLiteral("utenza1"), QStringLiteral("utenza2")};
    return list;
}

QUrl CredenzialiFiscoViewModel::portalHomeUrl()
{
    return SessionManager::portalUrl(QStringLiteral("/portale/home"));
}

QString* CredenzialiFiscoViewModel::field(int index)
{
    QString* fields[] = {&m_codiceFiscale, &m_password, &m_codicePin, &m_utenza1, &m_utenza2};
    return fields[index];
}

void CredenzialiFiscoViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

AppContext& CredenzialiFiscoViewModel::app() const
{
    return m_app ? *m_app : appContext(this);
}

PreferenceStore& CredenzialiFiscoViewModel::prefs() const
{
    return app().prefs();
}

SecureStore& CredenzialiFiscoViewModel::secure() const
{
    return app().secure();
}

void CredenzialiFiscoViewModel::updateReminder()
{
    QString text = CredentialAge::reminderText(prefs(), m_today());
    // A restored backup never holds the portal credentials.
    if (prefs().getBool(ShopRestore::credentialsToEnterKey()).value_or(false))
        text = QStringLiteral("Dati ripristinati da un backup: le credenziali del portale non sono nei backup e vanno "
                              "inserite di nuovo.");
    if (text == m_reminder)
        return;
    m_reminder = text;
    emit reminderChanged();
}

void CredenzialiFiscoViewModel::loadStoredCredentials()
{
    detach(load(), QStringLiteral("Lettura delle credenziali"));
}

void CredenzialiFiscoViewModel::storeCredentials()
{
    detach(store(), QStringLiteral("Salvataggio delle credenziali"));
}

void CredenzialiFiscoViewModel::clearCredentials()
{
    detach(clear(), QStringLiteral("Cancellazione delle credenziali"));
}

void CredenzialiFiscoViewModel::openAgenziaEntrate()
{
    detach(loginAndOpenPortal(), QStringLiteral("Accesso al portale Agenzia Entrate"));
}

void CredenzialiFiscoViewModel::testLogin()
{
    detach(saveAndTestLogin(), QStringLiteral("Prova di accesso al portale"));
}

QCoro::Task<> CredenzialiFiscoViewModel::saveAndTestLogin()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    QString failure;
    try {
        auto storing = store();
        co_await std::move(storing);
        if (!self)
            co_return;
        auto logging = login();
        co_await std::move(logging);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        emit loginTested(true, QStringLiteral("Accesso al portale riuscito: le credenziali sono corrette"));
        co_return;
    }
    // The whole text, with each layer's prefix, is for the error log; the
    // owner reads what the portal said.
    logErrorToFile(QStringLiteral("Prova di accesso al portale non riuscita: ") + failure, std::nullopt);
    const QString prefix = QStringLiteral("Exception: ");
    while (failure.startsWith(prefix))
        failure.remove(0, prefix.size());
    emit loginTested(false, QStringLiteral("Accesso al portale non riuscito: ") + failure);
}

QCoro::Task<> CredenzialiFiscoViewModel::load()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    auto reading = secure().readAllOrEmpty(keys());
    const auto [values, failure] = co_await std::move(reading);
    if (!self)
        co_return;
    for (int i = 0; i < values.size(); ++i)
        *field(i) = values.at(i);
    // The fields open for typing even when a value could not be read.
    m_loaded = true;
    updateReminder();
    emit fieldsChanged();
    emit fieldsReset();
    if (!failure.isEmpty()) {
        logErrorToFile(failure, std::nullopt);
        emit message(failure);
    }
}

QCoro::Task<> CredenzialiFiscoViewModel::store()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    QStringList values;
    for (int i = 0; i < keys().size(); ++i)
        values.append(*field(i));
    // Empty fields are stored as empty texts; a failure stops at its key.
    // Taken now: the page may be gone when the writes end.
    PreferenceStore& store = prefs();
    SecureStore& secrets = secure();
    const QDate today = m_today();
    for (int i = 0; i < keys().size(); ++i)
        co_await secrets.write(keys().at(i), values.at(i));
    // The day of the save starts the 90 days of the portal's password.
    CredentialAge::recordSaved(store, today);
    store.remove(ShopRestore::credentialsToEnterKey());
    if (!self)
        co_return;
    updateReminder();
    if (AppState* state = AppState::of(qmlEngine(this)))
        state->refreshCredentialReminder();
    emit message(QStringLiteral("Credenziali salvate in modo sicuro"));
}

QCoro::Task<> CredenzialiFiscoViewModel::clear()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    // Only this page's keys: the company identity in the same store stays.
    SecureStore& secrets = secure();
    for (const QString& key : keys())
        co_await secrets.remove(key);
    if (!self)
        co_return;
    for (int i = 0; i < keys().size(); ++i)
        field(i)->clear();
    emit fieldsChanged();
    emit fieldsReset();
    emit message(QStringLiteral("Credenziali cancellate"));
}

QCoro::Task<> CredenzialiFiscoViewModel::login()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    // The login goes through the application's portal client, so it waits
    // for a sale or resend that is using the portal.
    PortalClient* portal = m_portal;
    if (!portal) {
        SaleContext* context = SaleContext::of(qmlEngine(this));
        if (!context)
            throw AppError(QStringLiteral("Nessun contesto di vendita per l'accesso al portale"));
        portal = &context->portal();
    }
    setBusy(true);
    try {
        auto opening = ReceiptService::getPage(*portal);
        co_await std::move(opening);
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> CredenzialiFiscoViewModel::loginAndOpenPortal()
{
    QPointer<CredenzialiFiscoViewModel> self(this);
    auto logging = login();
    co_await std::move(logging);
    if (!self)
        co_return;
    const QUrl home = portalHomeUrl();
    if (!QDesktopServices::openUrl(home)) {
        // The login went through but nothing could show the page: the owner
        // must see why nothing happened.
        const QString text = QStringLiteral("Impossibile aprire il browser: nessun programma disponibile per ")
            + home.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        logErrorToFile(text, std::nullopt);
        emit message(text);
    }
}
