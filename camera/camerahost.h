#pragma once

#include <QString>

#include <optional>

// The camera address as it goes into a URL: a host name (letters, digits,
// "-", "_", dots, a trailing dot allowed) in its ASCII form, an IPv4 address
// or a bracketed IPv6 address with an optional zone, each with an optional
// port 1-65535. nullopt for any other text: empty, with credentials, with a
// path, a fragment or a bare IPv6 literal.
std::optional<QString> CameraUrlHost(const QString &host);

// The camera's still picture, "http://host[:port]/snapshot.jpg"; empty while
// the host is no address.
QString CameraSnapshotUrl(const QString &host);

// What the settings dialog keeps of a pasted address, blanks around it
// dropped: the host and port of a URL ("http://host:port/..."), a bare IPv6
// literal in brackets, any other text as it is.
QString ReducedCameraHost(const QString &text);

// The failure of every command while the host is no address.
QString InvalidCameraAddress(const QString &host);
