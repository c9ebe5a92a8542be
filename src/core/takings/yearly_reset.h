#pragma once

class PreferenceStore;

// Archives the held year's closed days when the calendar year has changed.
// currentYear is the local calendar year (a parameter so tests can pick one).
// A running ledger left unclosed is first closed into the held year's
// summaries, filed under its last recording day in that year (31 December
// when it has none there), so the last day of a year is never lost.
// Opens its own transaction: all of it is kept, or none.
void checkForYearlyReset(PreferenceStore& prefs, int currentYear);

// The same steps without a transaction, for a caller that has one open
// (the daily close). Returns whether the year changed.
bool yearlyResetSteps(PreferenceStore& prefs, int currentYear);
