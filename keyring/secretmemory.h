#pragma once

#include <QByteArray>
#include <QString>

// Passwords are kept in as few places as the work needs, and wiped as they go.

// Overwrites the characters and empties the string. Only a string that holds
// its characters alone is overwritten: another holder still needs them, and
// wipes them as it goes.
void Wipe(QString &text);
void Wipe(QByteArray &bytes);

// From the first password held on: no core dump, and no other process of the
// user reads this one's memory (ptrace, /proc/PID/mem). Once is enough.
void KeepOutOfCoreDumps();
