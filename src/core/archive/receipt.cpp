#include "receipt.h"

namespace
{
std::optional<QString> text(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

Receipt Receipt::fromJson(const nlohmann::ordered_json& object)
{
    Receipt r;
    r.idtrx = text(object, "idtrx").value_or(QString());
    r.numeroProgressivo = text(object, "numeroProgressivo").value_or(QString());
    r.data = text(object, "data").value_or(QString());
    r.tipoOperazione = text(object, "tipoOperazione").value_or(QString());
    r.annulli = text(object, "annulli");
    const auto amount = object.find("ammontareComplessivo");
    if (amount != object.end() && !amount->is_null())
        r.ammontareComplessivo = amount->get<double>();
    return r;
}
