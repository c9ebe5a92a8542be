#include "fatturapa_xml.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamWriter>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <memory>

namespace PortalSim
{

namespace
{
constexpr const char* fatturaNamespace = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";

QString scalarText(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Numbers and booleans as JSON writes them.
    return QString::fromStdString(value.dump());
}

void writeElement(QXmlStreamWriter& out, const QString& name, const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return;
    if (value.is_array()) {
        for (const auto& item : value)
            writeElement(out, name, item);
        return;
    }
    if (value.is_object()) {
        out.writeStartElement(name);
        for (const auto& [key, child] : value.items())
            writeElement(out, QString::fromStdString(key), child);
        out.writeEndElement();
        return;
    }
    out.writeTextElement(name, scalarText(value));
}

void collect(void* context, xmlErrorPtr error)
{
    auto* errors = static_cast<QStringList*>(context);
    QString text = QString::fromUtf8(error->message ? error->message : "unknown error").trimmed();
    if (error->line > 0)
        text = QStringLiteral("line %1: %2").arg(error->line).arg(text);
    errors->append(text);
}

struct SchemaDeleter {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ValidCtxtDeleter {
    void operator()(xmlSchemaValidCtxt* ctxt) const { xmlSchemaFreeValidCtxt(ctxt); }
};

struct CompiledSchema {
    std::unique_ptr<xmlSchema, SchemaDeleter> schema;
    QStringList errors;
};

// Compiling the 70 kB schema takes a while: once per file and process.
CompiledSchema& compiled(const QString& schemaFile)
{
    static QHash<QString, std::shared_ptr<CompiledSchema>> cache;
    auto& slot = cache[schemaFile];
    if (slot)
        return *slot;
    slot = std::make_shared<CompiledSchema>();
    xmlInitParser();
    // The import of the signature schema names a W3C address: the catalog
    // beside the schema maps it to the local copy, and the loader refuses
    // the network whatever happens.
    const QString catalog = QFileInfo(schemaFile).absolutePath() + QStringLiteral("/catalog.xml");
    static QHash<QString, bool> loadedCatalogs;
    if (QFileInfo::exists(catalog) && !loadedCatalogs.value(catalog)) {
        xmlInitializeCatalog();
        xmlLoadCatalog(QFile::encodeName(catalog).constData());
        loadedCatalogs.insert(catalog, true);
    }
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(QFile::encodeName(schemaFile).constData());
    if (!parser) {
        slot->errors.append(QStringLiteral("cannot read the schema ") + schemaFile);
        return *slot;
    }
    xmlSchemaSetParserStructuredErrors(parser, collect, &slot->errors);
    slot->schema.reset(xmlSchemaParse(parser));
    xmlSchemaFreeParserCtxt(parser);
    if (!slot->schema && slot->errors.isEmpty())
        slot->errors.append(QStringLiteral("the schema does not compile: ") + schemaFile);
    return *slot;
}
} // namespace

QByteArray fatturaPaXml(const nlohmann::ordered_json& document)
{
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeNamespace(QString::fromLatin1(fatturaNamespace), QStringLiteral("p"));
    out.writeStartElement(QString::fromLatin1(fatturaNamespace), QStringLiteral("FatturaElettronica"));
    out.writeAttribute(QStringLiteral("versione"), QStringLiteral("FPR12"));
    if (document.is_object()) {
        // Children are unqualified, as in the schema's own samples.
        for (const auto& [key, child] : document.items())
            writeElement(out, QString::fromStdString(key), child);
    }
    out.writeEndElement();
    out.writeEndDocument();
    return xml;
}

XmlValidation validateFatturaPa(const QByteArray& xml, const QString& schemaFile)
{
    XmlValidation result;
    CompiledSchema& schema = compiled(schemaFile);
    if (!schema.schema) {
        result.errors = schema.errors;
        return result;
    }
    xmlSetStructuredErrorFunc(&result.errors, collect);
    std::unique_ptr<xmlDoc, DocDeleter> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), "fattura.xml", nullptr, XML_PARSE_NONET));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc) {
        if (result.errors.isEmpty())
            result.errors.append(QStringLiteral("not well-formed XML"));
        return result;
    }
    std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtDeleter> ctxt(xmlSchemaNewValidCtxt(schema.schema.get()));
    xmlSchemaSetValidStructuredErrors(ctxt.get(), collect, &result.errors);
    const int code = xmlSchemaValidateDoc(ctxt.get(), doc.get());
    result.valid = code == 0;
    if (!result.valid && result.errors.isEmpty())
        result.errors.append(QStringLiteral("invalid (libxml2 code %1)").arg(code));
    return result;
}

} // namespace PortalSim
