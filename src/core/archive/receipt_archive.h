#pragma once

#include "receipt.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>

class PortalClient;

// The archive's searches and what they found, for the life of the
// application: the date-range results with their two dates and the number
// results survive leaving the page. A search replaces its list only when it
// succeeds.
class ReceiptArchive : public QObject
{
    Q_OBJECT
public:
    explicit ReceiptArchive(PortalClient& portal, QObject* parent = nullptr);

    const QList<Receipt>& rangeResults() const { return m_range; }
    const QList<Receipt>& numberResults() const { return m_number; }
    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    void setStartDate(const QDate& date);
    void setEndDate(const QDate& date);
    bool rangeBusy() const { return m_rangeSearches > 0; }
    bool numberBusy() const { return m_numberSearches > 0; }

    // Each search hands back the message to show (empty when none); a
    // failure's message begins with "Errore". A range that ends before it
    // starts, or reaches past today, is refused here and nothing is sent.
    QCoro::Task<QString> searchReceipts();
    // A number of digits only is the last part of a document number: it is
    // completed with the prefix of the latest document of the past month
    // ("4" and "0004" both become "DCW2027/5111-0004").
    QCoro::Task<QString> searchByNumber(QString number);

    // Why the range cannot be searched (missing, reversed, in the future);
    // empty when it can.
    static QString rangeProblem(const QDate& start, const QDate& end, const QDate& today);
    // The digits completed from a document number of the same series: its
    // text up to the last "-", then the digits padded to its width.
    static QString completeNumber(const QString& digits, const QString& sample);
    // Of the results, the number of the latest document (by its date, then
    // its number); empty when there is none.
    static QString latestNumber(const QList<Receipt>& receipts);

    // The portal confirmed the void of this document: it leaves the
    // date-range results and shows as voided among the number results.
    void voidConfirmed(const QString& idtrx);

    // The "elencoRisultati" of an answer read element by element; empty for
    // an answer that is not an object. A badly typed element fails the whole
    // reading.
    static QList<Receipt> readResults(const nlohmann::ordered_json& answer);

signals:
    void rangeChanged();
    void numberChanged();
    void datesChanged();
    void busyChanged();
    // A search goes to the portal (a moment to look at pending voids too).
    void searchStarted();

private:
    // The typed number as the portal knows it; an empty text, with the
    // message in problem, when it cannot be completed.
    QCoro::Task<QString> fullNumber(QString number, QString& problem);

    PortalClient& m_portal;
    QList<Receipt> m_range;
    QList<Receipt> m_number;
    QDate m_start;
    QDate m_end;
    // The date-range button stays enabled during a search, so several can run.
    int m_rangeSearches = 0;
    int m_numberSearches = 0;
};
