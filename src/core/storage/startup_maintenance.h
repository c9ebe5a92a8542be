#pragma once

#include <QCoroTask>

class PreferenceStore;
class SecureStore;

// The first-install wipe. A store whose "first_launch" is the bool false is
// left alone. Otherwise, a store with no other key (readable or not) and no
// portal credentials in the secure store is a new install: the secure store's
// keys and the preference store are cleared. Anything else is an existing
// shop with a missing or damaged flag: the row goes to the error log, the
// flag is set to false and nothing is wiped.
QCoro::Task<> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure);
