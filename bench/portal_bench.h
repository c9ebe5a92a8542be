#pragma once

// What the portal benchmarks share: the simulator set up with credentials
// in an in-memory secure store, a runner for one task, and the floor
// (requests as the simulator recorded them, sent back-to-back by a bare
// QNetworkAccessManager with no logic).
#include "portal_simulator.h"
#include "storage/memory_backend.h"
#include "storage/secure_store.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench
{
// Runs the task to its end inside an event loop; a failure is printed.
inline void runToEnd(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
}

inline double elapsedMs(QCoro::Task<> (*operation)())
{
    QElapsedTimer timer;
    timer.start();
    runToEnd(operation());
    return double(timer.nsecsElapsed()) / 1e6;
}

// The credentials the simulator accepts, in the benchmark's secure store.
inline void storeCredentials(SecureStore& secure)
{
    runToEnd([](SecureStore& secure) -> QCoro::Task<> {
        co_await secure.write(QStringLiteral("codiceFiscale"), QStringLiteral("RSSMRA80A01H501U"));
        co_await secure.write(QStringLiteral("codicePin"), QStringLiteral("12345678"));
        co_await secure.write(QStringLiteral("password"), QStringLiteral("bench"));
        co_await secure.write(QStringLiteral("partitaIVA"), QStringLiteral("01234567897"));
    }(secure));
}

// Starts the simulator, points the portal settings at it and stores the
// credentials it accepts. False (with the reason printed) when it cannot start.
inline bool startPortal(PortalSim::PortalSimulator& sim, SecureStore& secure)
{
    sim.setCredentials(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("12345678"), QStringLiteral("bench"));
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return false;
    }
    qputenv("LIRENZA_PORTAL_HOST", sim.host().toUtf8());
    qputenv("LIRENZA_PORTAL_CA_FILE", sim.caFile().toUtf8());
    storeCredentials(secure);
    return true;
}

// With sessionPerOperation, a new client starts at each login (each portal
// operation logs in on a session of its own), as the application does.
// around(i, answered), when given, runs just before request i is sent
// (answered false) and just after its answer has been read (answered true).
inline QCoro::Task<> replayRequests(const PortalSim::PortalSimulator* sim, QList<PortalSim::Request> recorded,
    bool sessionPerOperation, std::function<void(qsizetype, bool)> around = {})
{
    std::unique_ptr<QNetworkAccessManager> client;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(sim->caFile()));
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        const auto& r = recorded.at(i);
        if (around)
            around(i, false);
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
        if (around)
            around(i, true);
    }
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace bench
