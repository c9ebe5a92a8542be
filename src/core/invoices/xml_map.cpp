#include "xml_map.h"

#include "common/app_error.h"

#include <QXmlStreamReader>

using Json = nlohmann::ordered_json;

namespace
{

// A CMS envelope is DER (a SEQUENCE byte 0x30) or its base64 text ("MI…").
bool looksSigned(const QByteArray& bytes)
{
    const QByteArray start = bytes.left(64).trimmed();
    if (start.isEmpty())
        return false;
    return static_cast<unsigned char>(start.at(0)) == 0x30 || start.startsWith("MI");
}

void addChild(Json& map, const std::string& key, Json value)
{
    const auto it = map.find(key);
    if (it == map.end()) {
        map[key] = std::move(value);
    } else if (it->is_array()) {
        it->push_back(std::move(value)); // only repetitions make lists
    } else {
        *it = Json::array({std::move(*it), std::move(value)});
    }
}

// Far deeper than any FatturaPA file; each level is a call, so a hostile
// file must not be able to exhaust the stack.
constexpr int MaxDepth = 64;

// Reads from just after a start element to its end element.
Json readElement(QXmlStreamReader& reader, int depth)
{
    if (depth > MaxDepth) {
        reader.raiseError(QStringLiteral("elementi annidati oltre %1 livelli").arg(MaxDepth));
        return Json::object();
    }
    Json children = Json::object();
    bool hasChildren = false;
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const std::string key = reader.name().toString().toStdString();
            hasChildren = true;
            addChild(children, key, readElement(reader, depth + 1));
            break;
        }
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (hasChildren)
                return children;
            return Json(text.trimmed().toStdString());
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("DTD non ammessa"));
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QStringLiteral("entità non ammessa: %1").arg(reader.name()));
            break;
        default:
            break;
        }
    }
    return children;
}

} // namespace

Json parseXmlToMap(const QByteArray& xml)
{
    if (looksSigned(xml))
        throw AppError(QStringLiteral("Il file è firmato digitalmente (.p7m): non si può mostrare come fattura XML"));
    QXmlStreamReader reader(xml);
    Json root = Json::object();
    bool seenRoot = false;
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // No document type: nothing declared in it is ever expanded.
            reader.raiseError(QStringLiteral("DTD non ammessa"));
            break;
        case QXmlStreamReader::StartElement:
            if (!seenRoot) {
                seenRoot = true;
                Json value = readElement(reader, 1);
                if (value.is_object())
                    root = std::move(value);
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw AppError(
            QStringLiteral("XML non leggibile (riga %1): %2").arg(reader.lineNumber()).arg(reader.errorString()));
    if (!seenRoot)
        throw AppError(QStringLiteral("XML senza elemento radice"));
    return root;
}

Json findXmlKey(const Json& map, const QString& key)
{
    if (!map.is_object())
        return nullptr;
    const std::string wanted = key.toStdString();
    for (const auto& [k, value] : map.items()) {
        if (k == wanted)
            return value;
        if (value.is_object()) {
            Json found = findXmlKey(value, key);
            if (!found.is_null())
                return found;
        } else if (value.is_array()) {
            for (const auto& element : value) {
                Json found = findXmlKey(element, key);
                if (!found.is_null())
                    return found;
            }
        }
    }
    return nullptr;
}
