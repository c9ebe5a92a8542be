#pragma once

#include <QDate>
#include <QString>

class PreferenceStore;

// The store side of the daily close: archives the running ledger into the
// entry of `day` in "daily_summaries" (adding into an earlier close of the
// same day), adds the day's total to "corrispettivo_cumulativo", moves the
// day's cash rounding to the closed day and clears the running keys. Synchronous, so the caller makes it inside one
// transaction with nothing recorded in between. Returns the day's total. A malformed detail object or summaries text
// throws before anything is written.
double closeLedgerDay(PreferenceStore& prefs, const QDate& day);

// Whether the running ledger holds anything a close would archive.
bool ledgerHasTakings(const PreferenceStore& prefs);

// "2025-03-05": the key of a day in "daily_summaries".
QString summaryKey(const QDate& day);

// Gross amount of a VAT key split into taxable and tax. The rate is the key
// without "%" read as a decimal number, 0 when it is none (nature codes).
struct VatSplit {
    double taxable = 0.0;
    double tax = 0.0;
};
VatSplit splitVat(const QString& vatKey, double gross);
