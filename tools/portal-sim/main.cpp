// lirenza-portal-sim: the simulated portal on loopback, for development and
// the demo mode. It prints the settings that point the application at it,
//   LIRENZA_PORTAL_HOST=127.0.0.1:<port>
//   LIRENZA_PORTAL_CA_FILE=<cert dir>/ca.pem
// and the address of its admin endpoint (fault switches, see README.md).
#include "admin_server.h"
#include "invoice_area.h"
#include "portal_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lirenza-portal-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated revenue-agency portal over HTTPS on 127.0.0.1"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
        QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption certOption(QStringLiteral("cert-dir"),
        QStringLiteral("Folder with ca.pem, server.pem and server.key."), QStringLiteral("dir"),
        PortalSim::PortalSimulator::defaultCertDir());
    QCommandLineOption userOption(QStringLiteral("fiscal-code"), QStringLiteral("Accepted fiscal code."),
        QStringLiteral("code"), QStringLiteral("RSSMRA80A01H501U"));
    QCommandLineOption pinOption(
        QStringLiteral("pin"), QStringLiteral("Accepted PIN."), QStringLiteral("pin"), QStringLiteral("12345678"));
    QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Accepted password."),
        QStringLiteral("password"), QStringLiteral("demo"));
    QCommandLineOption adminPortOption(QStringLiteral("admin-port"),
        QStringLiteral("Port of the admin endpoint on 127.0.0.1 (0: any)."), QStringLiteral("port"),
        QStringLiteral("0"));
    QCommandLineOption dataOption(QStringLiteral("data-dir"),
        QStringLiteral("Folder with fatturapa-schema/ and fatturapa/ (the FatturaPA schema and sample invoices)."),
        QStringLiteral("dir"), PortalSim::InvoiceArea::defaultDataDir());
    parser.addOptions({portOption, certOption, userOption, pinOption, passwordOption, adminPortOption, dataOption});
    parser.process(app);

    PortalSim::PortalSimulator sim;
    sim.setCredentials(parser.value(userOption), parser.value(pinOption), parser.value(passwordOption));
    sim.invoices().setDataDir(parser.value(dataOption));
    if (!sim.start(quint16(parser.value(portOption).toUInt()), parser.value(certOption))) {
        QTextStream(stderr) << "lirenza-portal-sim: " << sim.errorString() << '\n';
        return 1;
    }
    PortalSim::AdminServer admin(sim);
    if (!admin.start(quint16(parser.value(adminPortOption).toUInt()))) {
        QTextStream(stderr) << "lirenza-portal-sim: admin endpoint: " << admin.errorString() << '\n';
        return 1;
    }
    // Lines a person can paste into a shell before starting the application.
    QTextStream out(stdout);
    out << "LIRENZA_PORTAL_HOST=" << sim.host() << '\n'
        << "LIRENZA_PORTAL_CA_FILE=" << sim.caFile() << '\n'
        << "PORTAL_SIM_ADMIN=" << admin.url() << '\n';
    out.flush();
    return app.exec();
}
