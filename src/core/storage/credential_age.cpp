#include "credential_age.h"

#include "preference_store.h"

namespace CredentialAge
{
QString preferenceKey()
{
    return QStringLiteral("credentials_saved_on");
}

void recordSaved(PreferenceStore& prefs, const QDate& today)
{
    prefs.setString(preferenceKey(), today.toString(Qt::ISODate));
}

std::optional<QDate> savedOn(const PreferenceStore& prefs)
{
    const auto stored = prefs.getString(preferenceKey());
    if (!stored)
        return std::nullopt;
    const QDate date = QDate::fromString(*stored, Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<int> daysSinceSaved(const PreferenceStore& prefs, const QDate& today)
{
    const auto saved = savedOn(prefs);
    if (!saved || *saved > today)
        return std::nullopt;
    return int(saved->daysTo(today));
}

bool reminderDue(const PreferenceStore& prefs, const QDate& today)
{
    const auto age = daysSinceSaved(prefs, today);
    return age && *age >= ReminderDay;
}

QString reminderText(const PreferenceStore& prefs, const QDate& today)
{
    const auto age = daysSinceSaved(prefs, today);
    if (!age || *age < ReminderDay)
        return {};
    const QString saved = savedOn(prefs)->toString(QStringLiteral("dd/MM/yyyy"));
    const int left = ExpiryDays - *age;
    if (left <= 0) {
        return QStringLiteral("Le credenziali salvate il %1 sono probabilmente scadute: rinnova la password sul "
                              "portale dell'Agenzia delle Entrate e salvala qui.")
            .arg(saved);
    }
    return QStringLiteral("Le credenziali salvate il %1 scadono tra %2 %3: rinnova la password sul portale "
                          "dell'Agenzia delle Entrate e salvala qui.")
        .arg(saved, QString::number(left), left == 1 ? QStringLiteral("giorno") : QStringLiteral("giorni"));
}
} // namespace CredentialAge
