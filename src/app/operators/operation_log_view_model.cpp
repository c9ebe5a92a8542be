#include "operation_log_view_model.h"

#include "app_context_of.h"
#include "common/app_error.h"
#include "operators/operation_log_csv.h"
#include "operators/operator_session.h"
#include "storage/preference_store.h"
#include "storage/storage_paths.h"

#include <QUrl>

namespace
{
const QString kFolderKey = QStringLiteral("operationLogExportFolder");
}

OperationLogViewModel::OperationLogViewModel(QObject* parent)
    : QObject(parent)
{
}

void OperationLogViewModel::componentComplete()
{
    AppContext* context = appContextOf(this);
    if (!context)
        return;
    m_session = &context->operators();
    m_prefs = &context->prefs();
    m_day = QDate::currentDate();
    connect(m_session, &OperatorSession::logged, this, &OperationLogViewModel::refresh);
    connect(m_session, &OperatorSession::logCheckFinished, this, &OperationLogViewModel::problemChanged);
    refresh();
    emit folderChanged();
}

void OperationLogViewModel::refresh()
{
    m_rows.clear();
    if (m_session) {
        const auto entries = m_session->log().entries({m_day, m_operator, m_action});
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            m_rows << QVariantMap{
                {QStringLiteral("time"), it->at.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))},
                {QStringLiteral("operator"), it->operatorName}, {QStringLiteral("authorisedBy"), it->authorisedBy},
                {QStringLiteral("action"), OperationLog::actionLabel(it->action)},
                {QStringLiteral("details"), it->details}};
    }
    emit rowsChanged();
}

QString OperationLogViewModel::dayText() const
{
    return m_day.isValid() ? m_day.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Tutti i giorni");
}

void OperationLogViewModel::setOperatorFilter(const QString& name)
{
    m_operator = name;
    refresh();
}

void OperationLogViewModel::setActionFilter(const QString& key)
{
    m_action = key;
    refresh();
}

QStringList OperationLogViewModel::operatorChoices() const
{
    QStringList names;
    if (m_session)
        for (const auto& op : m_session->store().operators())
            names << op.name;
    return names;
}

QVariantList OperationLogViewModel::actionChoices() const
{
    QVariantList list;
    for (const QString& key : OperationLog::actionKeys())
        list << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), OperationLog::actionLabel(key)}};
    return list;
}

QString OperationLogViewModel::folder() const
{
    if (m_prefs)
        if (const auto chosen = m_prefs->getString(kFolderKey); chosen && !chosen->isEmpty())
            return *chosen;
    return StoragePaths::documentsDir();
}

QString OperationLogViewModel::problem() const
{
    return m_session ? m_session->logProblem() : QString();
}

void OperationLogViewModel::setDay(int year, int month, int day)
{
    m_day = QDate(year, month, day);
    refresh();
}

void OperationLogViewModel::clearDay()
{
    m_day = {};
    refresh();
}

void OperationLogViewModel::setFolder(const QString& folder)
{
    const QUrl url(folder);
    const QString path = url.isLocalFile() ? url.toLocalFile() : folder;
    if (!m_prefs || path.isEmpty())
        return;
    m_prefs->setString(kFolderKey, path);
    emit folderChanged();
}

QString OperationLogViewModel::exportCsv()
{
    if (!m_session)
        return QStringLiteral("Registro non disponibile");
    if (!m_session->holds(OperatorAction::Exports) && !m_session->start(OperatorAction::Exports))
        return QStringLiteral("Solo il titolare può esportare il registro");
    try {
        const auto entries = m_session->log().entries({m_day, m_operator, m_action});
        const QString path = OperationLogCsv::write(entries, folder(), QDateTime::currentDateTime());
        return QStringLiteral("Registro esportato in %1").arg(path);
    } catch (const AppError& e) {
        return e.message();
    }
}
