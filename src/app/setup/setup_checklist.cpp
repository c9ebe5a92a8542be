/*
 * Works out which setup items are still missing and signals when that list changes. check() waits
 * for two answers from the secure store, then reads the printer settings directly and builds a new
 * list, which replaces the old one in a single step. The first-use flag lives in the preferences,
 * apart from that list, and finish() removes it.
 */
#include "setup_checklist.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/printer_settings.h"
#include "rt/rt_settings.h"
#include "storage/error_log.h"
#include "storage/portal_credentials.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"

#include <QPointer>

SetupChecklist::SetupChecklist(QObject* parent)
    : QObject(parent)
{
}

bool SetupChecklist::pending() const
{
    const AppContext* app = appContextOf(this);
    return app && app->prefs().getBool(firstUseSetupKey()).value_or(false);
}

void SetupChecklist::refresh()
{
    detach(check(), QStringLiteral("Verifica della configurazione"));
}

void SetupChecklist::finish()
{
    if (!pending())
        return;
    appContext(this).prefs().remove(firstUseSetupKey());
    emit pendingChanged();
}

QCoro::Task<> SetupChecklist::check()
{
    QPointer<SetupChecklist> self(this);
    // Taken now: the page may be gone when the keychain answers.
    QPointer<AppContext> app = &appContext(this);
    SecureStore& secure = app->secure();
    auto reading = secure.readOrEmpty(QStringLiteral("ragioneSociale"));
    const QString company = co_await std::move(reading);
    auto checking = PortalCredentials::missing(secure);
    const bool noCredentials = co_await std::move(checking);
    // Either object may have been destroyed during the waits, so members are touched only after
    // this test.
    if (!self || !app)
        co_return;
    QStringList missing;
    // A name made only of spaces counts as missing.
    if (company.trimmed().isEmpty())
        missing << companyItem();
    if (noCredentials)
        missing << credentialsItem();
    if (!app->printerSettings().configured())
        missing << printerItem();
    // A damaged RT setting reads as unset (and is logged): the RT page shows it.
    const RtSettings& rt = app->rtSettings();
    if (rt.useRt() && rt.ipAddress().trimmed().isEmpty())
        missing << rtItem();
    // The first check signals even when nothing is missing: the empty list equals the initial one,
    // but the checked property shares this signal and has to turn true.
    if (missing == m_missing && m_checked)
        co_return;
    m_missing = missing;
    m_checked = true;
    emit missingChanged();
}
