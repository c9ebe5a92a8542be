#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Reading and writing the text fields of the JSON records. Every reader
// throws AppError naming the record and the key when a value has the wrong
// kind (a type error) or a required value is missing or null.
namespace JsonFields
{
using Json = nlohmann::ordered_json;

// j itself, which must be an object.
const Json& object(const Json& j, const char* record);
QString requiredText(const Json& object, const char* key, const char* record);
// nullopt when the key is missing or null.
std::optional<QString> optionalText(const Json& object, const char* key, const char* record);
// The value of an optional nested object, or nullptr when missing or null.
const Json* optionalObject(const Json& object, const char* key, const char* record);
const Json& requiredObject(const Json& object, const char* key, const char* record);

Json text(const QString& value);
// JSON null when empty.
Json text(const std::optional<QString>& value);
} // namespace JsonFields
