/*
 * Orders box keys for the store's map and describes keys and value kinds for messages.
 */
#include "record_value.h"

QString BoxKey::describe() const
{
    if (isInt())
        return QString::number(toInt());
    return QLatin1Char('"') + toText() + QLatin1Char('"');
}

// Digits in text keys compare as characters: integer 9 precedes 10, but text "10" precedes "9".
bool BoxKey::operator<(const BoxKey& other) const
{
    if (isInt() != other.isInt())
        return isInt();
    if (isInt())
        return toInt() < other.toInt();
    return QString::compare(toText(), other.toText(), Qt::CaseSensitive) < 0;
}

QString RecordValue::kindName() const
{
    // The case numbers follow the order of the alternatives in m_value and must change with it.
    switch (m_value.index()) {
    case 0:
        return QStringLiteral("null");
    case 1:
        return QStringLiteral("integer");
    case 2:
        return QStringLiteral("double");
    case 3:
        return QStringLiteral("boolean");
    case 4:
        return QStringLiteral("text");
    default:
        return QStringLiteral("record %1").arg(object().typeId);
    }
}
