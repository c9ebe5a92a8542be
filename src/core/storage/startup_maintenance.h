#pragma once

#include <QCoroTask>
#include <QString>

class PreferenceStore;
class SecureStore;

// The first-install wipe. A store whose "first_launch" is the bool false is
// left alone. Otherwise, a store with no other key (readable or not) and no
// portal credentials in the secure store is a new install: the secure store's
// keys and the preference store are cleared. Anything else is an existing
// shop with a missing or damaged flag: the row goes to the error log, the
// flag is set to false and nothing is wiped. True for a new install (the
// stores were cleared), the start on which the first-use setup is offered.
QCoro::Task<bool> handleStorageOnNewInstall(PreferenceStore& prefs, SecureStore& secure);

// "prima_configurazione_da_fare" (bool true): the first-use setup is still to
// be offered. The start sequence sets it on a new install of a live till;
// the setup removes it once walked through or closed.
QString firstUseSetupKey();
