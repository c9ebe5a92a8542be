// lirenza-portal-sim: the simulated portal on loopback, for development and
// the demo mode. It prints the settings that point the application at it,
//   LIRENZA_PORTAL_HOST=127.0.0.1:<port>
//   LIRENZA_PORTAL_CA_FILE=<cert dir>/ca.pem
// and the address of its admin endpoint (fault switches, see README.md).
// With --printer-port / --rt-printer it also serves a virtual receipt printer
// and an RT printer, and prints their ports the same way.
#include "admin_server.h"
#include "invoice_area.h"
#include "portal_simulator.h"
#include "rt_printer_simulator.h"
#include "virtual_escpos_printer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <memory>

namespace
{
// A fresh CA and server certificate in dir, made by the same script as the
// build's test CA. Empty on success, else what went wrong.
QString makeCertificates(const QString& dir)
{
    QFile script(QStringLiteral(":/portal-sim/make-test-ca.sh"));
    if (!script.open(QIODevice::ReadOnly))
        return QStringLiteral("the certificate script is missing");
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-s"), dir});
    if (!sh.waitForStarted())
        return sh.errorString();
    sh.write(script.readAll());
    sh.closeWriteChannel();
    if (!sh.waitForFinished(60000) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(sh.readAllStandardError());
    return {};
}
} // namespace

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
    QCommandLineOption newCaOption(QStringLiteral("new-ca"),
        QStringLiteral("Make a new CA and server certificate in the certificate folder first."));
    QCommandLineOption printerOption(QStringLiteral("printer-port"),
        QStringLiteral("Also serve a virtual ESC/POS receipt printer on this port (0: any)."), QStringLiteral("port"));
    QCommandLineOption fiscalDataOption(QStringLiteral("fiscal-data"),
        QStringLiteral("JSON merged over the seller's fiscal data the portal answers (a merge patch)."),
        QStringLiteral("json"));
    QCommandLineOption documentsOption(QStringLiteral("documents-file"),
        QStringLiteral("Keep the documents and their numbering in this file, across restarts."),
        QStringLiteral("file"));
    QCommandLineOption rtOption(
        QStringLiteral("rt-printer"), QStringLiteral("Also serve an RT printer (both protocols) on a free port."));
    parser.addOptions({portOption, certOption, userOption, pinOption, passwordOption, adminPortOption, dataOption,
        newCaOption, printerOption, rtOption, fiscalDataOption, documentsOption});
    parser.process(app);

    if (parser.isSet(newCaOption)) {
        const QString problem = makeCertificates(parser.value(certOption));
        if (!problem.isEmpty()) {
            QTextStream(stderr) << "lirenza-portal-sim: " << problem << '\n';
            return 1;
        }
    }

    PortalSim::PortalSimulator sim;
    sim.setCredentials(parser.value(userOption), parser.value(pinOption), parser.value(passwordOption));
    sim.invoices().setDataDir(parser.value(dataOption));
    if (parser.isSet(fiscalDataOption)) {
        PortalSim::Json fiscalData = sim.fiscalData();
        try {
            fiscalData.merge_patch(PortalSim::Json::parse(parser.value(fiscalDataOption).toStdString()));
        } catch (const std::exception& e) {
            QTextStream(stderr) << "lirenza-portal-sim: --fiscal-data: " << e.what() << '\n';
            return 1;
        }
        sim.setFiscalData(fiscalData);
    }
    if (parser.isSet(documentsOption) && !sim.keepDocumentsIn(parser.value(documentsOption))) {
        QTextStream(stderr) << "lirenza-portal-sim: " << sim.errorString() << '\n';
        return 1;
    }
    if (!sim.start(quint16(parser.value(portOption).toUInt()), parser.value(certOption))) {
        QTextStream(stderr) << "lirenza-portal-sim: " << sim.errorString() << '\n';
        return 1;
    }
    PortalSim::AdminServer admin(sim);
    if (!admin.start(quint16(parser.value(adminPortOption).toUInt()))) {
        QTextStream(stderr) << "lirenza-portal-sim: admin endpoint: " << admin.errorString() << '\n';
        return 1;
    }
    std::unique_ptr<VirtualEscPosPrinter> printer;
    if (parser.isSet(printerOption)) {
        printer = std::make_unique<VirtualEscPosPrinter>(quint16(parser.value(printerOption).toUInt()));
        if (!printer->isListening()) {
            QTextStream(stderr) << "lirenza-portal-sim: the virtual printer cannot listen\n";
            return 1;
        }
    }
    std::unique_ptr<RtPrinterSimulator> rt;
    if (parser.isSet(rtOption)) {
        rt = std::make_unique<RtPrinterSimulator>();
        if (!rt->isListening()) {
            QTextStream(stderr) << "lirenza-portal-sim: RT printer: " << rt->errorString() << '\n';
            return 1;
        }
    }
    // Lines a person can paste into a shell before starting the application.
    QTextStream out(stdout);
    out << "LIRENZA_PORTAL_HOST=" << sim.host() << '\n' << "LIRENZA_PORTAL_CA_FILE=" << sim.caFile() << '\n';
    if (printer)
        out << "LIRENZA_PRINTER_PORT=" << printer->port() << '\n';
    if (rt) {
        out << "LIRENZA_RT_EPSON_PORT=" << rt->port() << '\n' << "LIRENZA_RT_EDIT_PORT=" << rt->port() << '\n';
    }
    // Last: a reader may stop at this line.
    out << "PORTAL_SIM_ADMIN=" << admin.url() << '\n';
    out.flush();
    return app.exec();
}
