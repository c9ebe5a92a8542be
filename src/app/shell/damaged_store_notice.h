#pragma once

#include <QCoroTask>
#include <memory>

class PreferenceStore;

// Opens the application's preference store. When its file is damaged, the
// file is copied aside (damaged_copy.h), both go to the error log, and a
// dialog names the copy and asks whether to start with a new, empty store.
// Returns none when the answer is no: nothing else has been touched and the
// caller ends the application. Other failures to open are thrown as before.
QCoro::Task<std::unique_ptr<PreferenceStore>> openPreferenceStore();
