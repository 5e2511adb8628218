#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTime>

// The clock that stamps error lines with the local time of day. Tests put a
// fixed one in; nullptr brings back the system's.
using TErrorClock = QTime (*)();
void SetErrorClock(TErrorClock clock);
QTime ErrorClockNow();

// "hh:mm:ss" (24-hour, two digits each), one space, the message.
QString ErrorLine(const QTime &time, const QString &message);

// Bytes from the camera as a message quotes them: UTF-8 read as text, control
// characters escaped ("\x0d"), more than 200 characters cut with "…".
QString ShownText(QByteArrayView bytes);
