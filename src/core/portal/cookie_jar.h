#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The session's own cookie jar: name to value in the order of first
// insertion. Replacing a value keeps the cookie's place.
class CookieJar
{
public:
    // The ten names the jar takes from ordinary answers.
    static const QStringList& keptNames();

    void set(const QString& name, const QString& value);
    std::optional<QString> value(const QString& name) const;
    const QList<QPair<QString, QString>>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    // The Cookie header text: "a=1; b=2", empty for an empty jar.
    QString headerText() const;

    // Rule A: the kept cookies of a joined Set-Cookie value.
    void applyKeptCookies(const QString& setCookie);
    // Rule B (redirect GETs of the login): every simple name=value piece.
    void applyRedirectCookies(const QString& setCookie);

private:
    QList<QPair<QString, QString>> m_entries;
};
