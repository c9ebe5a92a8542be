#pragma once

#include <QCoroTask>

// Opens the shared preference store. When its file is damaged, the file is
// copied aside (damaged_copy.h), both go to the error log, and a dialog names
// the copy and asks whether to start with a new, empty store. Returns false
// when the answer is no: nothing else has been touched and the caller ends
// the application. Other failures to open are thrown as before.
QCoro::Task<bool> openPreferenceStore();
