#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

// One HTTP answer of the portal as the session hands it on: the status, the
// headers by lower-case name (several lines of one name joined with ","),
// the body with its content encoding undone, and the body decoded as text by
// the charset of its Content-Type (Latin-1 when it names none).
struct PortalAnswer {
    int status = 0;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString text;

    std::optional<QByteArray> header(const QByteArray& lowerName) const
    {
        for (const auto& [name, value] : headers) {
            if (name == lowerName)
                return value;
        }
        return std::nullopt;
    }
};
