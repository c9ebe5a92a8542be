#include "cookie_jar.h"

#include <QRegularExpression>

const QStringList& CookieJar::keptNames()
{
    static const QStringList names = {
        QStringLiteral("JSESSIONID"),
        QStringLiteral("COOKIE_SUPPORT"),
        QStringLiteral("GUEST_LANGUAGE_ID"),
        QStringLiteral("COMPANY_ID"),
        QStringLiteral("ID"),
        QStringLiteral("USER_UUID"),
        QStringLiteral("SogeiToken"),
        QStringLiteral("B2BCookie"),
        QStringLiteral("cookieutentee0334"),
        QStringLiteral("FATSC"),
    };
    return names;
}

void CookieJar::set(const QString& name, const QString& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

std::optional<QString> CookieJar::value(const QString& name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

QString CookieJar::headerText() const
{
    QStringList parts;
    parts.reserve(m_entries.size());
    for (const auto& [name, value] : m_entries)
        parts.append(name + QLatin1Char('=') + value);
    return parts.join(QStringLiteral("; "));
}

void CookieJar::applyKeptCookies(const QString& setCookie)
{
    // A comma splits two lines only between word characters: the comma of an
    // Expires date is followed by a blank.
    static const QRegularExpression splitter(QStringLiteral("(?<=\\w),(?=\\w)"));
    for (const QString& piece : setCookie.split(splitter)) {
        const QString pair = piece.section(QLatin1Char(';'), 0, 0);
        const QStringList parts = pair.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const QString name = parts.first().trimmed();
        QString value = parts.mid(1).join(QLatin1Char('=')).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!keptNames().contains(name))
            continue;
        if (name == QLatin1String("JSESSIONID") && value.isEmpty())
            continue;
        set(name, value);
    }
}

void CookieJar::applyRedirectCookies(const QString& setCookie)
{
    for (const QString& piece : setCookie.split(QLatin1Char(','))) {
        const QStringList parts = piece.section(QLatin1Char(';'), 0, 0).trimmed().split(QLatin1Char('='));
        if (parts.size() == 2)
            set(parts.at(0), parts.at(1));
    }
}
