// An invoice file through the XML map. A map that reads, written back as XML
// (each key an element, a list as repeated elements), reads to the same map.
#include "invoices/xml_map.h"
#include "fuzz_check.h"

namespace
{
using Json = nlohmann::ordered_json;

void appendText(QByteArray& out, const std::string& utf8)
{
    for (const QChar c : QString::fromStdString(utf8)) {
        const char16_t u = c.unicode();
        if (u == '&')
            out += "&amp;";
        else if (u == '<')
            out += "&lt;";
        else if (u == '>')
            out += "&gt;";
        else if (u < 0x20 && u != '\n' && u != '\t')
            out += "&#" + QByteArray::number(int(u)) + ';'; // a raw CR would read back as LF
        else
            out += QString(c).toUtf8();
    }
}

void appendElement(QByteArray& out, const std::string& name, const Json& value);

void appendChildren(QByteArray& out, const Json& map)
{
    for (const auto& [name, value] : map.items()) {
        if (value.is_array()) {
            for (const auto& element : value)
                appendElement(out, name, element);
        } else {
            appendElement(out, name, value);
        }
    }
}

void appendElement(QByteArray& out, const std::string& name, const Json& value)
{
    out += '<' + QByteArray::fromStdString(name) + '>';
    if (value.is_string())
        appendText(out, value.get<std::string>());
    else
        appendChildren(out, value);
    out += "</" + QByteArray::fromStdString(name) + '>';
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json map;
    try {
        map = parseXmlToMap(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const AppError&) {
        return 0;
    }
    FUZZ_CHECK(map.is_object());
    for (const char* key : {"Numero", "Data", "ImportoTotaleDocumento", "DettaglioLinee", "Denominazione"})
        (void)findXmlKey(map, QString::fromLatin1(key));

    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>";
    appendChildren(xml, map);
    xml += "</r>";
    FUZZ_EQUAL(parseXmlToMap(xml), map);
    return 0;
}
