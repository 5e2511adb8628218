#include "sessionbus.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// D-Bus address values keep these bytes; any other is written %XX.
bool Unescaped(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
}

// The user's own bus socket, as libdbus accepts it: a socket of this user.
std::optional<QString> UserBus() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return std::nullopt;
    const QString path = runtimeDir + QStringLiteral("/bus");
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != ::geteuid())
        return std::nullopt;
    return path;
}
} // namespace

QByteArray SessionBusAddress(const std::optional<QByteArray> &given,
                             const std::optional<QString> &userBus) {
    // libdbus takes an empty variable for none.
    if (given && !given->isEmpty())
        return *given;
    if (!userBus)
        // A transport no library knows: every connection fails at once.
        return QByteArrayLiteral("disabled:");
    QByteArray address = QByteArrayLiteral("unix:path=");
    for (const char c : QFile::encodeName(*userBus)) {
        if (Unescaped(c))
            address += c;
        else
            address +=
                '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    }
    return address;
}

void SettleSessionBus() {
    const std::optional<QByteArray> given = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                                                ? std::optional(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
                                                : std::nullopt;
    qputenv("DBUS_SESSION_BUS_ADDRESS", SessionBusAddress(given, UserBus()));
}
