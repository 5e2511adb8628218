#include "camerahost.h"

#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool ParsesAs(int family, const QString &text) {
    unsigned char address[16];
    return inet_pton(family, text.toLatin1().constData(), address) == 1;
}

std::optional<QString> Port(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
    const int port = digits.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return QString::number(port);
}

// "fe80::1" or "fe80::1%eth0" / "fe80::1%25eth0", the zone written as a URL has it.
std::optional<QString> Ipv6(QStringView inside) {
    const qsizetype percent = inside.indexOf(u'%');
    const QString address = (percent < 0 ? inside : inside.first(percent)).toString();
    if (!IsAscii(address) || !ParsesAs(AF_INET6, address))
        return std::nullopt;
    if (percent < 0)
        return address;
    QStringView zone = inside.sliced(percent + 1);
    if (zone.startsWith(u"25"))
        zone = zone.sliced(2);
    const bool unreserved = std::all_of(zone.begin(), zone.end(), [](QChar c) {
        return c.unicode() < 0x80 &&
               (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_' || c == u'~');
    });
    if (zone.isEmpty() || !unreserved)
        return std::nullopt;
    return address + u"%25" + zone;
}

std::optional<QString> Name(QStringView text) {
    const QString ascii =
        IsAscii(text) ? text.toString() : QString::fromLatin1(QUrl::toAce(text.toString()));
    if (ascii.isEmpty())
        return std::nullopt;
    // Digits and dots alone would be read as an address: it must be a whole one.
    if (std::all_of(ascii.begin(), ascii.end(), [](QChar c) { return IsDigit(c) || c == u'.'; }))
        return ParsesAs(AF_INET, ascii) ? std::optional(ascii) : std::nullopt;
    // As DNS limits them: a longer name is no camera's, and is not looked up.
    const QStringView labels = QStringView(ascii).chopped(ascii.endsWith(u'.') ? 1 : 0);
    if (labels.size() > 253)
        return std::nullopt;
    for (const QStringView label : labels.split(u'.')) {
        const bool valid = std::all_of(label.begin(), label.end(), [](QChar c) {
            return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
        });
        if (label.isEmpty() || label.size() > 63 || !valid)
            return std::nullopt;
    }
    return ascii;
}
} // namespace

std::optional<QString> CameraUrlHost(const QString &host) {
    QStringView rest(host);
    std::optional<QString> urlHost;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const std::optional<QString> address = Ipv6(rest.sliced(1, close - 1));
        if (!address)
            return std::nullopt;
        urlHost = u'[' + *address + u']';
        rest = rest.sliced(close + 1);
    } else {
        const qsizetype colon = rest.indexOf(u':');
        urlHost = Name(colon < 0 ? rest : rest.first(colon));
        if (!urlHost)
            return std::nullopt;
        rest = colon < 0 ? QStringView() : rest.sliced(colon);
    }
    if (rest.isEmpty())
        return urlHost;
    if (!rest.startsWith(u':'))
        return std::nullopt;
    const std::optional<QString> port = Port(rest.sliced(1));
    if (!port)
        return std::nullopt;
    return *urlHost + u':' + *port;
}

QString CameraSnapshotUrl(const QString &host) {
    const std::optional<QString> urlHost = CameraUrlHost(host);
    return urlHost ? u"http://"_s + *urlHost + u"/snapshot.jpg"_s : QString();
}

QString ReducedCameraHost(const QString &text) {
    const QString trimmed = text.trimmed();
    QStringView rest(trimmed);
    for (const QStringView scheme : {u"http://", u"https://"}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = rest.sliced(scheme.size());
            const auto end = std::find_if(rest.begin(), rest.end(), [](QChar c) {
                return c == u'/' || c == u'?' || c == u'#';
            });
            rest = rest.first(end - rest.begin());
            break;
        }
    }
    if (rest.count(u':') >= 2 && !rest.startsWith(u'[') && Ipv6(rest))
        return u'[' + rest.toString() + u']';
    return rest.toString();
}

QString InvalidCameraAddress(const QString &host) {
    return u"Invalid camera address: \"%1\""_s.arg(host);
}
