#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace PortalSim
{

// The FatturaPA file the portal makes from the JSON document it was put:
// root p:FatturaElettronica versione="FPR12", one element per key in the
// order given, an array as repeated elements, null left out, numbers and texts
// as written. UTF-8.
QByteArray fatturaPaXml(const nlohmann::ordered_json& document);

struct XmlValidation {
    bool valid = false;
    QStringList errors; // libxml2's messages, in order
};

// Validates a file against the FatturaPA schema at schemaFile, offline: the
// xmldsig import is found through catalog.xml beside the schema and no
// network address is ever loaded.
XmlValidation validateFatturaPa(const QByteArray& xml, const QString& schemaFile);

} // namespace PortalSim
