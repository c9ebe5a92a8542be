#pragma once

#include <QCoroTask>

class PreferenceStore;
class SecureStore;

// The first-install wipe: on a new preference store ("first_launch" absent or
// true) the secure store's keys and the whole preference store are cleared.
QCoro::Task<> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure);
