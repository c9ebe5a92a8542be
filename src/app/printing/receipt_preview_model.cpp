#include "receipt_preview_model.h"

#include "app_context.h"
#include "printing/escpos_render.h"
#include "printing/print_tap.h"
#include "printing/printer_settings.h"
#include "printing/universal_printer_service.h"
#include "shell/demo_mode.h"
#include <QQmlEngine>

ReceiptPreviewModel::ReceiptPreviewModel(AppContext* app, QObject* parent)
    : QAbstractListModel(parent)
    , m_app(app)
{
    if (!app)
        return;
    connect(&app->printTap(), &PrintTap::jobSent, this, [this](const QByteArray& bytes) {
        if (enabled())
            addJob(bytes);
    });
}

ReceiptPreviewModel* ReceiptPreviewModel::create(QQmlEngine* engine, QJSEngine*)
{
    return new ReceiptPreviewModel(AppContext::of(engine));
}

int ReceiptPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

QVariant ReceiptPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_jobs.size())
        return {};
    const Job& job = m_jobs.at(index.row());
    switch (role) {
    case BytesRole:
        return job.bytes;
    case ColumnsRole:
        return job.columns;
    case PrintedAtRole:
        return job.printedAt.toString(QStringLiteral("HH:mm:ss"));
    case TitleRole:
    case Qt::DisplayRole:
        return job.title;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceiptPreviewModel::roleNames() const
{
    return {{BytesRole, "bytes"}, {ColumnsRole, "columns"}, {PrintedAtRole, "printedAt"}, {TitleRole, "title"}};
}

bool ReceiptPreviewModel::enabled() const
{
    return DemoMode::isActive() || (m_app && m_app->printerSettings().previewEnabled());
}

void ReceiptPreviewModel::setPanelOpen(bool open)
{
    if (open == m_panelOpen)
        return;
    m_panelOpen = open;
    emit panelOpenChanged();
}

void ReceiptPreviewModel::addJob(const QByteArray& bytes)
{
    Job job;
    job.bytes = bytes;
    // The paper the receipts are laid out for: 32 or 48 columns.
    job.columns = m_app && m_app->printerSettings().documentPaper() == PaperSize::Mm80 ? 48 : 32;
    job.printedAt = QDateTime::currentDateTime();
    const RenderedReceipt rendered = renderEscPos(bytes, paperDotsForColumns(job.columns));
    for (const QString& text : rendered.texts()) {
        if (!text.trimmed().isEmpty()) {
            job.title = text.trimmed();
            break;
        }
    }
    // "Apri cassetto" prints nothing: its job is named by what it did.
    if (job.title.isEmpty() && rendered.drawerPulses > 0)
        job.title = QStringLiteral("cassetto aperto");
    beginInsertRows({}, 0, 0);
    m_jobs.prepend(std::move(job));
    endInsertRows();
    if (m_jobs.size() > capacity()) {
        beginRemoveRows({}, capacity(), int(m_jobs.size()) - 1);
        m_jobs.resize(capacity());
        endRemoveRows();
    }
    emit countChanged();
    emit jobAdded();
}

void ReceiptPreviewModel::clear()
{
    beginResetModel();
    m_jobs.clear();
    endResetModel();
    emit countChanged();
}

QStringList ReceiptPreviewModel::texts(int row) const
{
    if (row < 0 || row >= m_jobs.size())
        return {};
    return renderEscPos(m_jobs.at(row).bytes, paperDotsForColumns(m_jobs.at(row).columns)).texts();
}
