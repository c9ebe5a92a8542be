#pragma once

#include "fattura.h"
#include "fattura_preview.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>

class PortalClient;
class PreferenceStore;

// The searches of the invoice page and what they found, for the life of the
// application: each tab's two dates and its last successful result survive
// leaving the page. The results are the invoice service's in-memory stores.
class InvoiceArchive : public QObject
{
    Q_OBJECT
public:
    enum Tab { Ricevute, Emesse };

    InvoiceArchive(PortalClient& portal, PreferenceStore& prefs, FattureStorage& ricevute,
        FattureStorageInviate& emesse, QObject* parent = nullptr);

    // Received newest first (unreadable dates last); issued by number.
    const QList<Fattura>& ricevute() const { return m_ricevute.fatture; }
    const QList<FatturaInviata>& emesse() const { return m_emesse.fattureInviate; }

    QDate startDate(Tab tab) const { return m_dates[tab].first; }
    QDate endDate(Tab tab) const { return m_dates[tab].second; }
    void setDate(Tab tab, bool isStart, const QDate& date);
    bool busy(Tab tab) const { return m_searches[tab] > 0; }

    // Each search hands back the message to show (empty when none); a
    // failed search keeps the previous result.
    QCoro::Task<QString> searchRicevute();
    QCoro::Task<QString> searchEmesse();

    // Hides an issued invoice from the results; the portal keeps it.
    void removeEmessa(const QString& idFattura);

    // The "fatture" array of a search answer; an answer that is not an
    // object is an empty result, a missing array or a bad element throws.
    static QList<Fattura> readRicevute(const nlohmann::ordered_json& answer);
    static QList<FatturaInviata> readEmesse(const nlohmann::ordered_json& answer);

signals:
    void ricevuteChanged();
    void emesseChanged();
    void datesChanged();
    void busyChanged();

private:
    void setBusy(Tab tab, int delta);

    PortalClient& m_portal;
    PreferenceStore& m_prefs;
    FattureStorage& m_ricevute;
    FattureStorageInviate& m_emesse;
    std::pair<QDate, QDate> m_dates[2];
    // "Cerca" stays enabled during a search, so several can run.
    int m_searches[2] = {0, 0};
};

// Downloads one invoice file and turns it into its previews (one per body
// of a lot). Throws AppError for a failed download, a signed (.p7m) file or
// XML that does not read.
QCoro::Task<QList<AnteprimaFattura>> scaricaAnteprime(
    PortalClient& portal, QString idFattura, VersoFattura verso, QString companyName);
