#include "json_fields.h"

#include "common/app_error.h"

namespace JsonFields
{
namespace
{
QString kindOf(const Json& j)
{
    return QString::fromUtf8(j.type_name());
}

[[noreturn]] void typeError(const char* record, const char* key, const QString& problem)
{
    throw AppError(QStringLiteral("%1: il campo \"%2\" %3").arg(QLatin1String(record), QLatin1String(key), problem));
}

const Json* find(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
} // namespace

const Json& object(const Json& j, const char* record)
{
    if (!j.is_object())
        throw AppError(QStringLiteral("%1: atteso un oggetto JSON, trovato %2").arg(QLatin1String(record), kindOf(j)));
    return j;
}

std::optional<QString> optionalText(const Json& object, const char* key, const char* record)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(record, key, QStringLiteral("deve essere un testo, trovato %1").arg(kindOf(*v)));
    return QString::fromStdString(v->get_ref<const std::string&>());
}

QString requiredText(const Json& object, const char* key, const char* record)
{
    auto value = optionalText(object, key, record);
    if (!value)
        typeError(record, key, QStringLiteral("è obbligatorio e manca"));
    return *value;
}

const Json* optionalObject(const Json& object, const char* key, const char* record)
{
    const Json* v = find(object, key);
    if (v && !v->is_object())
        typeError(record, key, QStringLiteral("deve essere un oggetto, trovato %1").arg(kindOf(*v)));
    return v;
}

const Json& requiredObject(const Json& object, const char* key, const char* record)
{
    const Json* v = optionalObject(object, key, record);
    if (!v)
        typeError(record, key, QStringLiteral("è obbligatorio e manca"));
    return *v;
}

Json text(const QString& value)
{
    return value.toStdString();
}

Json text(const std::optional<QString>& value)
{
    return value ? text(*value) : Json(nullptr);
}
} // namespace JsonFields
