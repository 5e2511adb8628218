#pragma once

#include <QString>
#include <QTime>

// The clock that stamps error lines with the local time of day. Tests put a
// fixed one in; nullptr brings back the system's.
using TErrorClock = QTime (*)();
void SetErrorClock(TErrorClock clock);
QTime ErrorClockNow();

// "hh:mm:ss" (24-hour, two digits each), one space, the message.
QString ErrorLine(const QTime &time, const QString &message);
