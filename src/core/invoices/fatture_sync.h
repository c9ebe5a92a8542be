#pragma once

#include "fattura.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class PortalClient;
class PreferenceStore;

// The monitoring results by key ("idFattura", else "idSdi"; a later result
// with the same key wins); the value is the result's "stato", empty when it
// has none. Throws on a text that is not a JSON object or a non-text state.
QHash<QString, std::optional<QString>> indexMonitoraggio(const QString& answer);

// Gives each invoice the state of its result, looked up by idFattura and
// then by numeroFattura; true when any state changed.
bool applyStati(QList<FattureTrasmesseStore::Entry>& entries, const QHash<QString, std::optional<QString>>& index);

// What the transmitted-invoice list shows after an update.
struct FattureTrasmesseView {
    QList<Fattura> fatture; // the readable ones, in stored order
    QString error; // an unreadable element's failure, else empty
};

// Fetches the monitoring and writes the new states. The store is read again
// after the answer, so an invoice recorded during the wait is kept. A
// failure of the fetch leaves the store untouched and is rethrown.
QCoro::Task<FattureTrasmesseView> updateStatuses(PortalClient& portal, PreferenceStore& prefs);

// Drops from "fatture_trasmesse" the invoices the portal now lists as
// issued (by trimmed number); nothing when the key is absent.
void syncFattureTrasmesseConEmesse(PreferenceStore& prefs, const QList<FatturaInviata>& emesse);

// Removes the stored invoices with this idFattura issued in the year of
// dataFattura (numbers restart each year, so "3" of last year stays).
// Nothing is written when the key is absent; true when any was removed.
bool deleteFatturaTrasmessa(PreferenceStore& prefs, const QString& idFattura, const QString& dataFattura);

// Issued invoices by number as a number, greatest first, text order (also
// greatest first) breaking ties.
void sortFattureInviate(QList<FatturaInviata>& list);
// Received invoices newest first by "yyyy-MM-dd"; other dates last, in
// their order.
void sortFattureRicevute(QList<Fattura>& list);
