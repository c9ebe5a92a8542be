#include "dati_azienda_view_model.h"

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_backup.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"

#include <QPointer>
#include <QQmlEngine>

DatiAziendaViewModel::DatiAziendaViewModel(QObject* parent)
    : QObject(parent)
{
}

DatiAziendaViewModel::DatiAziendaViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(&app)
{
    loadCumulativeTotal();
}

void DatiAziendaViewModel::componentComplete()
{
    loadCumulativeTotal();
}

AppContext* DatiAziendaViewModel::app() const
{
    return m_app ? m_app : appContextOf(this);
}

const QStringList& DatiAziendaViewModel::keys()
{
    static const QStringList list = {QStringLiteral("ragioneSociale"), QStringLiteral("partitaIVA"),
        QStringLiteral("indirizzo"), QStringLiteral("telefono"), QStringLiteral("email")};
    return list;
}

QString* DatiAziendaViewModel::field(int index)
{
    QString* fields[] = {&m_ragioneSociale, &m_partitaIVA, &m_indirizzo, &m_telefono, &m_email};
    return fields[index];
}

void DatiAziendaViewModel::loadStoredCredentials()
{
    detach(load(), QStringLiteral("Lettura dei dati aziendali"));
}

void DatiAziendaViewModel::storeCredentials()
{
    detach(store(), QStringLiteral("Salvataggio dei dati aziendali"));
}

void DatiAziendaViewModel::loadCumulativeTotal()
{
    try {
        if (const AppContext* context = app())
            m_cumulativeTotal = context->prefs().getDouble(QStringLiteral("corrispettivo_cumulativo")).value_or(0.0);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    emit cumulativeTotalChanged();
}

QCoro::Task<> DatiAziendaViewModel::load()
{
    QPointer<DatiAziendaViewModel> self(this);
    SecureStore* secure = app() ? &app()->secure() : nullptr;
    if (!secure)
        co_return;
    auto reading = secure->readAllOrEmpty(keys());
    const auto [values, failure] = co_await std::move(reading);
    if (!self)
        co_return;
    for (int i = 0; i < values.size(); ++i)
        *field(i) = values.at(i);
    m_loaded = true;
    emit fieldsChanged();
    emit fieldsReset();
    if (!failure.isEmpty()) {
        logErrorToFile(failure, std::nullopt);
        emit message(failure, true);
    }
}

QCoro::Task<> DatiAziendaViewModel::store()
{
    QPointer<DatiAziendaViewModel> self(this);
    m_partitaIVA = m_partitaIVA.trimmed();
    emit fieldsChanged();
    QStringList values;
    for (int i = 0; i < keys().size(); ++i)
        values.append(*field(i));
    // "Dati salvati" only when every key was written; the first failure
    // stops the save and is shown as the keychain gave it.
    QString failure;
    try {
        // Taken now: the page may be gone when the writes end.
        AppContext& context = (app() ? *app() : appContext(this));
        for (int i = 0; i < keys().size(); ++i) {
            auto writing = context.secure().write(keys().at(i), values.at(i));
            co_await std::move(writing);
        }
        context.prefs().setString(QStringLiteral("ragioneSociale"), values.at(0));
    } catch (const std::exception& e) {
        failure = errorText(e);
        logErrorToFile(failure, std::nullopt);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        emit message(QStringLiteral("Dati salvati"), false);
    else
        emit message(failure, true);
}

QString DatiAziendaViewModel::getBackupFile()
{
    return CatalogueBackup::backupFilePath();
}

void DatiAziendaViewModel::exportSmartSharedPreferences()
{
    try {
        CatalogueBackup::exportTo((app() ? *app() : appContext(this)).prefs(), getBackupFile());
        emit message(QStringLiteral("Backup esportato!"), false);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Esportazione del backup non riuscita: ") + errorText(e), std::nullopt);
        emit message(QStringLiteral("Esportazione del backup non riuscita: ") + errorText(e), true);
    }
}

void DatiAziendaViewModel::importSmartSharedPreferences()
{
    if (m_importing)
        return;
    detach(importBackup(), QStringLiteral("Importazione del backup"));
}

QCoro::Task<> DatiAziendaViewModel::importBackup()
{
    QPointer<DatiAziendaViewModel> self(this);
    // Taken now: the catalogue is reloaded even when the page has closed
    // while the file was read.
    QPointer<Catalogue> catalogue;
    PreferenceStore* prefs = nullptr;
    if (AppContext* context = app()) {
        catalogue = &context->catalogue();
        prefs = &context->prefs();
    }
    m_importing = true;
    m_importProgress = 0;
    emit importProgressChanged();
    auto onProgress = [self](int percent) {
        if (self && percent > self->m_importProgress) {
            self->m_importProgress = percent;
            emit self->importProgressChanged();
        }
    };
    QString failure;
    bool notFound = false;
    try {
        if (!prefs)
            throw AppError(QStringLiteral("DatiAziendaViewModel: nessun contesto dell'applicazione"));
        auto importing = CatalogueBackup::importInBackground(*prefs, getBackupFile(), std::move(onProgress));
        co_await std::move(importing);
    } catch (const CatalogueBackup::NotFound&) {
        notFound = true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty())
        logErrorToFile(QStringLiteral("Importazione del backup non riuscita: ") + failure, std::nullopt);
    else if (!notFound && catalogue)
        // The catalogue in memory takes the imported keys, or its next save
        // (a sale's stock) would write the old maps over them.
        catalogue->loadData();
    if (!self)
        co_return;
    m_importing = false;
    emit importProgressChanged();
    if (notFound) {
        emit message(QStringLiteral("❌ Backup file not found!"), true);
        co_return;
    }
    if (!failure.isEmpty()) {
        emit message(QStringLiteral("⚠️ Failed to import preferences: ") + failure, true);
        co_return;
    }
    emit imported();
}
