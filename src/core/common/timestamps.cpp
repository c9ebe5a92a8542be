#include "timestamps.h"

QString isoLocalTimestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
    const qint64 ms = us / 1000;
    const int micros = int(us % 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

QString isoLocalTimestampNow()
{
    return isoLocalTimestamp(std::chrono::system_clock::now());
}
