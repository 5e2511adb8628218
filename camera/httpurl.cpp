#include "httpurl.h"

#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// "name:" at the start: an absolute URL, whether or not its scheme is one at all.
qsizetype SchemeLength(QByteArrayView url) {
    const auto end = std::find_if_not(url.begin(), url.end(), IsSchemeChar);
    const qsizetype length = end - url.begin();
    return length > 0 && length < url.size() && url[length] == ':' ? length : -1;
}

bool HasControl(QByteArrayView text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

std::optional<QByteArray> Port(QByteArrayView digits) {
    if (digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (digits.isEmpty())
        return QByteArray();
    const int port = digits.toInt();
    return port <= 65535 ? std::optional(QByteArray::number(port)) : std::nullopt;
}

// The host of an authority in its sent form; an IPv6 address is rewritten in
// its short form, an IPv4 address in any form inet_aton reads as dotted decimal.
bool ParseHost(QByteArrayView authority, THttpUrl &url) {
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority = authority.sliced(at + 1);
    QByteArrayView rest;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        QByteArrayView inside = authority.sliced(1, close - 1);
        if (const qsizetype percent = inside.indexOf('%'); percent >= 0) {
            QByteArrayView zone = inside.sliced(percent + 1);
            if (zone.size() > 2 && zone.startsWith("25"))
                zone = zone.sliced(2);
            url.zone = zone.toByteArray();
            inside = inside.first(percent);
        }
        in6_addr address{};
        char text[INET6_ADDRSTRLEN];
        if (inet_pton(AF_INET6, inside.toByteArray().constData(), &address) != 1 ||
            !inet_ntop(AF_INET6, &address, text, sizeof text))
            return false;
        url.host = '[' + QByteArray(text) + ']';
        rest = authority.sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
    } else {
        const qsizetype colon = authority.indexOf(':');
        const QByteArrayView name = colon < 0 ? authority : authority.first(colon);
        rest = colon < 0 ? QByteArrayView() : authority.sliced(colon);
        static constexpr QByteArrayView kRefused = " /:#?!@{}[]\\$'\"^`*<>=;,+&()%";
        if (name.isEmpty() ||
            std::any_of(name.begin(), name.end(), [](char c) { return kRefused.contains(c); }))
            return false;
        const bool ascii =
            std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
        url.host = ascii ? name.toByteArray() : QUrl::toAce(QString::fromUtf8(name));
        if (url.host.isEmpty())
            return false;
        in_addr address{};
        const bool numeric = std::all_of(url.host.begin(), url.host.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                   c == 'x' || c == 'X' || c == '.';
        });
        if (numeric && inet_aton(url.host.constData(), &address) == 1)
            url.host = inet_ntoa(address);
    }
    const std::optional<QByteArray> port = Port(rest.isEmpty() ? rest : rest.sliced(1));
    if (!port)
        return false;
    url.port = *port;
    return true;
}

// As a redirect's target is sent: spaces and bytes beyond ASCII escaped, a
// space in the query as "+".
QByteArray Escaped(QByteArrayView text, bool query) {
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == ' ') {
            escaped.append(query ? "+" : "%20");
        } else if (uchar(c) >= 0x80) {
            escaped.append('%').append(kHex[uchar(c) >> 4]).append(kHex[uchar(c) & 0xf]);
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

// RFC 3986's remove_dot_segments.
QByteArray WithoutDots(QByteArrayView path) {
    QByteArray output;
    while (!path.isEmpty()) {
        if (path.startsWith("../")) {
            path = path.sliced(3);
        } else if (path.startsWith("./")) {
            path = path.sliced(2);
        } else if (path.startsWith("/./")) {
            path = path.sliced(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.startsWith("/../") || path == "/..") {
            path = path.size() == 3 ? QByteArrayView("/") : path.sliced(3);
            output.truncate(std::max<qsizetype>(output.lastIndexOf('/'), 0));
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            const qsizetype next = path.indexOf('/', 1);
            const QByteArrayView segment = next < 0 ? path : path.first(next);
            output.append(segment);
            path = path.sliced(segment.size());
        }
    }
    return output;
}

// Path, query and fragment after the authority: the target, the fragment dropped.
QByteArray Target(QByteArrayView rest, bool redirected) {
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0)
        rest = rest.first(hash);
    const qsizetype question = rest.indexOf('?');
    QByteArray path = (question < 0 ? rest : rest.first(question)).toByteArray();
    std::optional<QByteArray> query;
    if (question >= 0)
        query = rest.sliced(question + 1).toByteArray();
    if (redirected) {
        path = WithoutDots(Escaped(path, false));
        if (query)
            query = Escaped(*query, true);
    }
    if (path.isEmpty())
        path = "/";
    return query ? path + '?' + *query : path;
}

std::optional<THttpUrl> Parse(QByteArrayView url, bool redirected) {
    if (HasControl(url))
        return std::nullopt;
    const qsizetype schemeLength = SchemeLength(url);
    if (schemeLength < 0)
        return std::nullopt;
    THttpUrl parsed;
    parsed.scheme = url.first(schemeLength).toByteArray().toLower();
    QByteArrayView rest = url.sliced(schemeLength + 1);
    if (!rest.startsWith('/'))
        return std::nullopt;
    while (rest.startsWith('/'))
        rest = rest.sliced(1);
    const auto end = std::find_if(rest.begin(), rest.end(),
                                  [](char c) { return c == '/' || c == '?' || c == '#'; });
    if (!ParseHost(rest.first(end - rest.begin()), parsed))
        return std::nullopt;
    parsed.target = Target(rest.sliced(end - rest.begin()), redirected);
    return parsed;
}
} // namespace

QByteArray THttpUrl::HostHeader() const {
    return port.isEmpty() ? host : host + ':' + port;
}

QByteArray THttpUrl::HostPort() const {
    if (!port.isEmpty())
        return host + ':' + port;
    return host + (scheme == "https" ? ":443" : ":80");
}

QByteArray UrlScheme(QByteArrayView text) {
    const qsizetype length = SchemeLength(text);
    return length < 0 ? QByteArray() : text.first(length).toByteArray().toLower();
}

std::optional<THttpUrl> ParseHttpUrl(QByteArrayView url) {
    return Parse(url, false);
}

std::optional<THttpUrl> RedirectUrl(const THttpUrl &base, QByteArrayView location) {
    if (SchemeLength(location) >= 0)
        return Parse(location, true);
    if (location.startsWith("//")) {
        const QByteArray absolute = base.scheme + ':' + location.toByteArray();
        return Parse(absolute, true);
    }
    if (HasControl(location))
        return std::nullopt;
    // The rest as curl joins it: from the root, after the path (a query
    // alone), or after the last "/" of the path (anything else, a fragment too).
    const QByteArrayView path =
        QByteArrayView(base.target)
            .first(base.target.contains('?') ? base.target.indexOf('?') : base.target.size());
    QByteArray joined;
    if (location.startsWith('/'))
        joined = location.toByteArray();
    else if (location.startsWith('?'))
        joined = path.toByteArray() + location.toByteArray();
    else
        joined = path.first(path.lastIndexOf('/') + 1).toByteArray() + location.toByteArray();
    THttpUrl url = base;
    url.target = Target(joined, true);
    return url;
}
