#pragma once

// The floor of the portal benchmarks: requests as the simulator recorded
// them, sent back-to-back by a bare QNetworkAccessManager with no logic.
#include "portal_simulator.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <memory>
#include <vector>

namespace bench
{
// With sessionPerOperation, a new client starts at each login (each portal
// operation logs in on a session of its own), as the application does.
inline QCoro::Task<> replayRequests(
    const PortalSim::PortalSimulator* sim, QList<PortalSim::Request> recorded, bool sessionPerOperation)
{
    std::unique_ptr<QNetworkAccessManager> client;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(sim->caFile()));
    for (const auto& r : recorded) {
        if (!client || (sessionPerOperation && r.method == "GET" && r.path == "/portale/web/guest")) {
            client = std::make_unique<QNetworkAccessManager>();
            client->setCookieJar(nullptr);
        }
        QNetworkRequest request(
            QUrl(QStringLiteral("https://%1%2%3")
                     .arg(sim->host(), QString::fromLatin1(r.path),
                         r.query.isEmpty() ? QString() : QStringLiteral("?") + QString::fromLatin1(r.query))));
        request.setSslConfiguration(ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto& [name, value] : r.headers) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
                request.setRawHeader(name, value);
        }
        QNetworkReply* reply
            = r.method == "GET" ? client->get(request) : client->sendCustomRequest(request, r.method, r.body);
        co_await reply;
        reply->readAll();
        reply->deleteLater();
    }
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace bench
