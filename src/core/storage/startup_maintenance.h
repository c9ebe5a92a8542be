#pragma once

#include <QCoroTask>

class PreferenceStore;
class SecureStore;

// The first-install wipe: on a new preference store ("first_launch" absent or
// true) the secure store's keys and the whole preference store are cleared.
QCoro::Task<> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure);

// Archives the held year's closed days when the calendar year has changed.
// currentYear is the local calendar year (a parameter so tests can pick one).
void checkForYearlyReset(PreferenceStore& prefs, int currentYear);
