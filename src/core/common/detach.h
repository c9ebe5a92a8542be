#pragma once

#include <QCoroTask>
#include <QString>

// Starts a coroutine that nobody awaits (printing, background saves). A
// failure that escapes it is written to the error log instead of being lost.
void detach(QCoro::Task<> task, QString what = {});
