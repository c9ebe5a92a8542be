#include "admin_server.h"

#include "invoice_area.h"

namespace PortalSim
{

namespace
{
QByteArray dump(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

Response failure(int status, const QString& text)
{
    return Response::json(status, dump({{"error", text.toStdString()}}));
}

// The Host header of a request sent to this port on loopback; anything else
// (a name that resolves here) is a web page trying its luck.
bool loopbackHost(const QByteArray& host, quint16 port)
{
    const QByteArray suffix = ':' + QByteArray::number(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}
} // namespace

AdminServer::AdminServer(PortalSimulator& simulator, QObject* parent)
    : QObject(parent)
    , m_simulator(simulator)
{
}

AdminServer::~AdminServer() = default;

bool AdminServer::start(quint16 port)
{
    m_server = std::make_unique<HttpsServer>([this](const Request& r) { return handle(r); });
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 AdminServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QHostAddress AdminServer::address() const
{
    return m_server ? m_server->serverAddress() : QHostAddress();
}

QString AdminServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

Json AdminServer::state() const
{
    return {{"faults", m_simulator.faults().toJson()}, {"heldAnswers", m_simulator.heldAnswers()},
        {"documents", m_simulator.documents().size()}, {"requests", m_simulator.requests().size()},
        {"invoices", m_simulator.invoices().state()}, {"fiscalData", m_simulator.fiscalData()}};
}

QString AdminServer::seedInvoices(const QByteArray& name, const QByteArray& body)
{
    const Json value = Json::parse(body.trimmed().toStdString(), nullptr, false);
    InvoiceArea& invoices = m_simulator.invoices();
    if (name == "invoiceNumbers") {
        if (!value.is_array())
            return QStringLiteral("invoiceNumbers takes an array of {tipoDocumento, numeroDocumento}");
        for (const Json& item : value) {
            if (!item.is_object() || !item.value("tipoDocumento", Json()).is_string()
                || !item.value("numeroDocumento", Json()).is_string())
                return QStringLiteral("invoiceNumbers takes an array of {tipoDocumento, numeroDocumento}");
        }
        invoices.setSeededNumbers(value);
        return {};
    }
    if (name == "seedIssued" || name == "seedReceivedFile")
        return seedInvoiceFiles(name, value);
    if (!value.is_number_integer() || value.get<qint64>() < 0 || value.get<qint64>() > 10000)
        return QString::fromUtf8(name) + QStringLiteral(" takes a whole number from 0 to 10000");
    if (name == "seedTransmitted") {
        invoices.seedTransmitted(value.get<int>(), QDate::currentDate());
        return {};
    }
    // Received invoices one a day, ending today.
    const int n = value.get<int>();
    return invoices.seedReceived(n, QDate::currentDate().addDays(1 - n));
}

QString AdminServer::seedInvoiceFiles(const QByteArray& name, const Json& value)
{
    InvoiceArea& invoices = m_simulator.invoices();
    const Json list = value.is_array() ? value : Json::array({value});
    const QString usage = QString::fromUtf8(name)
        + QStringLiteral(" takes an object (or an array of them) with \"numero\" (issued only), and optional "
                         "\"data\" (yyyy-MM-dd), \"sample\", \"bodies\" and \"signed\"");
    for (const Json& item : list) {
        const auto typed
            = [&](const char* key, bool (Json::*is)() const) { return !item.contains(key) || (item[key].*is)(); };
        if (!item.is_object() || !typed("sample", &Json::is_string) || !typed("bodies", &Json::is_number_integer)
            || !typed("signed", &Json::is_boolean) || !typed("data", &Json::is_string))
            return usage;
        InvoiceArea::FileRecipe recipe;
        recipe.sample = QString::fromStdString(item.value("sample", recipe.sample.toStdString()));
        recipe.bodies = item.value("bodies", 1);
        recipe.signedFile = item.value("signed", false);
        QDate date = QDate::currentDate();
        if (item.contains("data"))
            date = QDate::fromString(QString::fromStdString(item.value("data", "")), Qt::ISODate);
        if (!date.isValid() || recipe.bodies < 1 || recipe.bodies > 1000)
            return usage;
        QString problem;
        const QByteArray xml = invoices.makeFile(recipe, &problem);
        if (!problem.isEmpty())
            return problem;
        if (name == "seedReceivedFile") {
            invoices.addReceived(xml, date);
        } else {
            if (!item.contains("numero") || !item["numero"].is_string())
                return usage;
            invoices.seedIssued(QString::fromStdString(item["numero"].get<std::string>()), date, xml);
        }
    }
    return {};
}

Response AdminServer::handle(const Request& request)
{
    if (request.hasHeader("Origin") || !loopbackHost(request.header("Host"), port()))
        return failure(403, QStringLiteral("only local tools may use the admin endpoint"));
    if (!request.path.startsWith("/admin/"))
        return failure(404, QStringLiteral("not found"));
    const QByteArray name = request.path.mid(7);
    if (request.method == "GET" && name == "state")
        return Response::json(200, dump(state()));
    if (request.method != "POST")
        return failure(404, QStringLiteral("not found"));
    if (name == "release") {
        m_simulator.releaseHeldAnswers();
    } else if (name == "reset") {
        m_simulator.faults() = Faults();
    } else if (name == "advanceInvoices") {
        m_simulator.invoices().advanceStates();
    } else if (name == "invoiceNumbers" || name == "seedReceived" || name == "seedTransmitted" || name == "seedIssued"
        || name == "seedReceivedFile") {
        const QString problem = seedInvoices(name, request.body);
        if (!problem.isEmpty())
            return failure(400, problem);
    } else {
        const Json value = Json::parse(request.body.trimmed().toStdString(), nullptr, false);
        if (value.is_discarded())
            return failure(400, QStringLiteral("the body is not a JSON value: ") + QString::fromUtf8(request.body));
        const QString problem = m_simulator.faults().set(name.toStdString(), value);
        if (!problem.isEmpty())
            return failure(400, problem);
    }
    return Response::json(200, dump(state()));
}

} // namespace PortalSim
