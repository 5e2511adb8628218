#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The session bus address this process uses, before anything asks for one.
// given: DBUS_SESSION_BUS_ADDRESS as set (nullopt or empty: not set);
// userBus: the path of the user's bus socket in XDG_RUNTIME_DIR when it is
// one of this user's, as libdbus and GLib look for it. Without either, an
// address that connects nowhere: libdbus and GLib would otherwise autolaunch
// a dbus-daemon (through dbus-launch) that outlives the program.
QByteArray SessionBusAddress(const std::optional<QByteArray> &given,
                             const std::optional<QString> &userBus);

// SessionBusAddress for this process's environment, put into it.
void SettleSessionBus();
