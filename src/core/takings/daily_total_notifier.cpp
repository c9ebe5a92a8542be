#include "daily_total_notifier.h"

void DailyTotalNotifier::setValue(double value)
{
    // Always notify: an equal total after a recording is still news to listeners.
    m_value = value;
    emit valueChanged(value);
}
