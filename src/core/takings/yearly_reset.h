#pragma once

class PreferenceStore;

// Archives the held year's closed days when the calendar year has changed.
// currentYear is the local calendar year (a parameter so tests can pick one).
void checkForYearlyReset(PreferenceStore& prefs, int currentYear);
