#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The parts of a URL one request needs, in the forms they go out in.
struct THttpUrl {
    QByteArray scheme; // lower case; any scheme, the client refuses what it cannot speak
    QByteArray host;   // an IPv6 address in brackets, without its zone
    QByteArray zone;   // of a link-local IPv6 address, empty if none
    QByteArray port;   // as a number, empty when the URL names none
    QByteArray target; // path and query, as the request line carries them

    QByteArray HostHeader() const; // the port only when the URL names one
    QByteArray HostPort() const;   // the port always, the scheme's default if need be
    bool operator==(const THttpUrl &) const = default;
};

// A URL as the camera built it: path and query byte for byte, no dot
// segments removed, nothing escaped; the fragment dropped. nullopt when it is
// no URL (no scheme, no host, a bad port or IPv6 address, control characters).
std::optional<THttpUrl> ParseHttpUrl(QByteArrayView url);

// The scheme that text starts with ("name:"), in lower case; empty if none.
QByteArray UrlScheme(QByteArrayView text);

// Where a redirect's Location leads from base: a relative one resolved
// against it, dot segments removed, spaces and bytes beyond ASCII escaped.
std::optional<THttpUrl> RedirectUrl(const THttpUrl &base, QByteArrayView location);
