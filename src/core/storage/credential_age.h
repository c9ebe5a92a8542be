#pragma once

#include <QDate>
#include <QString>
#include <optional>

class PreferenceStore;

// How old the portal credentials are. The Revenue Agency's passwords expire
// every 90 days; from day 80 after the last save the application reminds the
// owner to renew them. The day of the save is kept in the preference store
// (a date, not a secret).
namespace CredentialAge
{
inline constexpr int ReminderDay = 80;
inline constexpr int ExpiryDays = 90;

QString preferenceKey();
void recordSaved(PreferenceStore& prefs, const QDate& today);
std::optional<QDate> savedOn(const PreferenceStore& prefs);
// Days since the last save; nullopt when no save was recorded or the
// recorded day lies ahead of today (a clock set back).
std::optional<int> daysSinceSaved(const PreferenceStore& prefs, const QDate& today);
bool reminderDue(const PreferenceStore& prefs, const QDate& today);
// The reminder for the credentials page; empty when none is due.
QString reminderText(const PreferenceStore& prefs, const QDate& today);
} // namespace CredentialAge
