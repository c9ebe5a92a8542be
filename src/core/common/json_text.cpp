#include "json_text.h"

namespace JsonText
{

QString of(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString member(const nlohmann::ordered_json& object, const char* key, const QString& fallback)
{
    if (!object.is_object() || !object.contains(key) || object.at(key).is_null())
        return fallback;
    return of(object.at(key));
}

double numberOrZero(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace JsonText
