#include "answer_json.h"

#include "common/app_error.h"

bool looksLikeWebPage(const QString& text)
{
    const QString start = text.trimmed().left(64).toLower();
    return start.startsWith(QLatin1String("<!doctype")) || start.startsWith(QLatin1String("<html"))
        || (start.startsWith(QLatin1Char('<')) && text.contains(QLatin1String("<body"), Qt::CaseInsensitive));
}

nlohmann::ordered_json parseAnswerJson(const QString& text)
{
    // No colons in these texts: the void screen shows what follows the last.
    if (text.trimmed().isEmpty())
        throw AppError(QStringLiteral("Il portale ha risposto senza dati. Riprovare più tardi"));
    if (looksLikeWebPage(text))
        throw AppError(QStringLiteral("Il portale ha risposto con una pagina web invece dei dati, forse è in "
                                      "manutenzione. Riprovare più tardi"));
    return nlohmann::ordered_json::parse(text.toStdString());
}
