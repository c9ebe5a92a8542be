// lirenza-portal-sim: the simulated portal on loopback, for development and
// the demo mode. Point the application at it with
//   LIRENZA_PORTAL_HOST=127.0.0.1:<port> LIRENZA_PORTAL_CA_FILE=<cert dir>/ca.pem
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
    parser.addOptions({portOption, certOption, userOption, pinOption, passwordOption});
    parser.process(app);

    PortalSim::PortalSimulator sim;
    sim.setCredentials(parser.value(userOption), parser.value(pinOption), parser.value(passwordOption));
    if (!sim.start(quint16(parser.value(portOption).toUInt()), parser.value(certOption))) {
        QTextStream(stderr) << "lirenza-portal-sim: " << sim.errorString() << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "host=" << sim.host() << "\nca=" << sim.caFile() << '\n';
    out.flush();
    return app.exec();
}
