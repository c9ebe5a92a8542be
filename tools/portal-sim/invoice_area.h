#pragma once

#include "sim_http.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

namespace PortalSim
{

using Json = nlohmann::ordered_json;
struct Faults;

// An invoice put to the portal: the JSON as received, the FatturaPA file made
// from it and whether that file passed the schema.
struct IssuedInvoice {
    QString idFattura; // also the file id of the download ("FPR" + id)
    QString numero; // "Numero" of the document
    QDate date; // "Data" of the document (today when unreadable)
    QDateTime putAt;
    Json document;
    QByteArray xml;
    bool valid = false;
    QStringList validationErrors;
    bool converted = false; // the conversion POST came after the PUT
    int stateIndex = 0; // position in the monitoring state sequence
};

// An invoice received by the shop: one of the sample files, with its list entry.
struct ReceivedInvoice {
    QString idFattura;
    QDate date;
    QByteArray xml;
    Json entry;
};

// The portal's invoice area: issuing (PUT of the JSON document, conversion,
// last numbers), the received and issued lists, the file download and the
// delivery monitoring. Session and tokens are checked by the caller; this
// checks each call's referer page and query order.
class InvoiceArea
{
public:
    explicit InvoiceArea(Faults& faults);

    // The folder holding fatturapa-schema/ and fatturapa/ (the official schema
    // and samples). Defaults to LIRENZA_PORTAL_SIM_DATA, then to the tests'
    // data folder of this source tree.
    void setDataDir(const QString& dir) { m_dataDir = dir; }
    QString dataDir() const { return m_dataDir; }
    static QString defaultDataDir();
    // The shop whose invoices these are ("denominazioneEmittente").
    void setSellerName(const QString& name) { m_sellerName = name; }

    static bool handles(const QByteArray& path);
    Response handle(const Request& request);

    const QList<IssuedInvoice>& issued() const { return m_issued; }
    const QList<ReceivedInvoice>& received() const { return m_received; }
    // Numbers the portal already lists before any PUT (as
    // {"tipoDocumento","numeroDocumento"} objects).
    void setSeededNumbers(const Json& numbers) { m_seededNumbers = numbers; }
    const Json& seededNumbers() const { return m_seededNumbers; }
    // Adds n received invoices dated from `first` on, one a day, cycling over
    // the official sample files. Returns what went wrong, or empty text.
    QString seedReceived(int n, const QDate& first);
    // One invoice file made to order, for the previews: a sample file (by
    // name in the data folder's fatturapa/), its body repeated `bodies`
    // times (a lot), optionally wrapped as a signed (.p7m) file.
    struct FileRecipe {
        QString sample = QStringLiteral("IT01234567890_FPR01.xml");
        int bodies = 1;
        bool signedFile = false;
    };
    // The file's bytes; empty with `problem` set when the sample is missing.
    QByteArray makeFile(const FileRecipe& recipe, QString* problem) const;
    // An issued invoice with this number and file; its idFattura.
    QString seedIssued(const QString& numero, const QDate& date, const QByteArray& xml);
    // A received invoice with this file; its idFattura.
    QString addReceived(const QByteArray& xml, const QDate& date);
    // Adds n transmitted invoices to the monitoring (and the issued list),
    // dated `when`, numbered after the last one.
    void seedTransmitted(int n, const QDate& when);
    // Moves every transmitted invoice one state on ("In elaborazione",
    // "Inviata", "Consegnata").
    void advanceStates();
    static QStringList monitoringStates();

    // Puts, files and validation results, for the admin state.
    Json state() const;

private:
    Response put(const Request& request);
    Response convert(const Request& request);
    Response conversionResult(const Request& request);
    Response lastNumbers(const Request& request);
    // A date-range search: the range from the path, 406 past 31 days.
    Response searchIn(
        const Request& request, const QRegularExpression& pattern, const std::function<Json(QDate, QDate)>& list);
    Response receivedList(const Request& request);
    Response issuedList(const Request& request);
    Response download(const Request& request);
    Response monitoring(const Request& request);
    Json issuedEntry(const IssuedInvoice& invoice) const;
    IssuedInvoice& addIssued(const Json& document, const QString& numero, const QDate& date);
    QString schemaFile() const;

    Faults& m_faults;
    QString m_dataDir;
    QString m_sellerName;
    QList<IssuedInvoice> m_issued;
    QList<ReceivedInvoice> m_received;
    Json m_seededNumbers = Json::array();
    int m_counter = 0;
};

} // namespace PortalSim
