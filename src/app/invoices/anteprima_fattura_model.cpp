#include "anteprima_fattura_model.h"

#include "common/app_error.h"
#include "invoices/xml_map.h"

AnteprimaFatturaModel::AnteprimaFatturaModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void AnteprimaFatturaModel::setAnteprime(const QList<AnteprimaFattura>& previews)
{
    beginResetModel();
    m_rows.clear();
    qsizetype total = 0;
    for (const auto& p : previews)
        total += p.rows.size();
    m_rows.reserve(total);
    for (int body = 0; body < previews.size(); ++body) {
        for (const AnteprimaRow& row : previews[body].rows)
            m_rows.append({row, body});
    }
    m_bodies = int(previews.size());
    endResetModel();
    emit changed();
}

QString AnteprimaFatturaModel::loadXml(const QString& xml, bool received, const QString& companyName)
{
    try {
        const auto map = parseXmlToMap(xml.toUtf8());
        setAnteprime(anteprimeFattura(map, received ? VersoFattura::Ricevuta : VersoFattura::Emessa, companyName));
        return {};
    } catch (const std::exception& e) {
        setAnteprime({});
        return errorText(e);
    }
}

QString AnteprimaFatturaModel::kindName(AnteprimaRow::Kind kind)
{
    switch (kind) {
    case AnteprimaRow::Heading:
        return QStringLiteral("heading");
    case AnteprimaRow::Section:
        return QStringLiteral("section");
    case AnteprimaRow::Title:
        return QStringLiteral("title");
    case AnteprimaRow::Info:
        return QStringLiteral("info");
    case AnteprimaRow::Divider:
        return QStringLiteral("divider");
    case AnteprimaRow::Footer:
        return QStringLiteral("footer");
    }
    return {};
}

int AnteprimaFatturaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AnteprimaFatturaModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(r.row.kind);
    case LabelRole:
        return r.row.label;
    case ValueRole:
        return r.row.value;
    case BodyRole:
        return r.body;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnteprimaFatturaModel::roleNames() const
{
    return {{KindRole, "kind"}, {LabelRole, "label"}, {ValueRole, "value"}, {BodyRole, "body"}};
}
