#include "document_file.h"

#include "portal_simulator.h"

#include <QFile>
#include <QSaveFile>

namespace PortalSim
{

namespace
{
std::string text(const QString& value)
{
    return value.toStdString();
}

QString textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

std::optional<DocumentFile> DocumentFile::load(const QString& path, QString* problem)
{
    DocumentFile archive;
    QFile file(path);
    if (!file.exists())
        return archive;
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    try {
        const Json json = Json::parse(file.readAll().toStdString());
        archive.counter = json.at("counter").get<int>();
        for (const Json& entry : json.at("documents")) {
            StoredDocument d;
            d.idtrx = textOf(entry, "idtrx");
            d.numeroProgressivo = textOf(entry, "numeroProgressivo");
            d.date = QDateTime::fromString(textOf(entry, "date"), Qt::ISODateWithMs);
            d.tipoOperazione = textOf(entry, "tipoOperazione");
            d.annulli = textOf(entry, "annulli");
            d.ammontareComplessivo = entry.at("ammontareComplessivo").get<double>();
            d.formato = textOf(entry, "formato");
            d.documentoCommerciale = entry.at("documentoCommerciale");
            if (d.idtrx.isEmpty() || !d.date.isValid())
                throw std::runtime_error("document without idtrx or date");
            archive.documents.append(d);
        }
    } catch (const std::exception& e) {
        *problem = path + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    return archive;
}

bool DocumentFile::save(const QString& path, QString* problem) const
{
    Json list = Json::array();
    for (const StoredDocument& d : documents) {
        list.push_back({{"idtrx", text(d.idtrx)}, {"numeroProgressivo", text(d.numeroProgressivo)},
            {"date", text(d.date.toString(Qt::ISODateWithMs))}, {"tipoOperazione", text(d.tipoOperazione)},
            {"annulli", text(d.annulli)}, {"ammontareComplessivo", d.ammontareComplessivo},
            {"formato", text(d.formato)}, {"documentoCommerciale", d.documentoCommerciale}});
    }
    const Json json{{"counter", counter}, {"documents", list}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString();
        return false;
    }
    file.write(QByteArray::fromStdString(json.dump(2)));
    if (!file.commit()) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

} // namespace PortalSim
