#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Reading the portal's documents, whose amounts and codes come as text or
// as numbers depending on the service.
namespace JsonText
{
// Strings as they are; any other value (null included) in its JSON form.
QString of(const nlohmann::ordered_json& value);
// A member as text; the fallback when the object lacks it or it is null.
QString member(const nlohmann::ordered_json& object, const char* key, const QString& fallback = {});
// The text read as a decimal number (surrounding blanks allowed); 0 when it
// does not read.
double numberOrZero(const QString& text);
} // namespace JsonText
