#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>
#include <utility>

// Everything of the control API lives below this; its WebSocket at kWebSocketPath.
inline constexpr char kApiPrefix[] = "/api/v1";
inline constexpr char kWebSocketPath[] = "/ws";

// A request's target taken apart: the path and the query's pairs, each
// percent-decoded from UTF-8.
struct TRequestTarget {
    QString Path;
    QList<std::pair<QString, QString>> Query;
};
// nullopt: a broken escape, bytes that are not UTF-8, or a control character.
std::optional<TRequestTarget> SplitTarget(QByteArrayView target);
// The path below kApiPrefix ("/" for the prefix itself); nullopt outside it.
std::optional<QString> BelowApiPrefix(const QString &path);

// The names a request's Host may give: a page of a foreign site that reaches
// the port through a rebinding name sends that name, which is none of these.
struct TAcceptedHosts {
    quint16 Port = 0;
    // Loopback only: 127.0.0.1, [::1] and localhost. Otherwise also every
    // address of Addresses and each of HostNames.
    bool LoopbackOnly = true;
    QList<QHostAddress> Addresses;
    QStringList HostNames;
};
// host: the Host field as it came; its port must be there and be Port.
bool HostAccepted(QByteArrayView host, const TAcceptedHosts &accepted);
// The API's own origin is "http://" and the accepted Host; a request without
// Origin comes from no web page.
bool OriginAccepted(const THttpRequest &request, QByteArrayView host);

enum class TTokenCheck { Missing, Wrong, Right };
struct TTokenFound {
    TTokenCheck Check = TTokenCheck::Missing;
    bool InQuery = false; // the right token came as the query's "token"
};
// From "Authorization: Bearer" or the query's "token", which it takes out of
// target; compared in a time that does not depend on where they differ.
TTokenFound CheckToken(const THttpRequest &request, TRequestTarget &target, QByteArrayView token);
bool SameToken(QByteArrayView given, QByteArrayView token);

// Wrong tokens from one address: after kAttempts within kWindow of the first
// one, the address waits until that window is over, whatever it sends.
class TWrongTokenLimit {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int kAttempts = 20;
    static constexpr std::chrono::seconds kWindow{60};
    // Addresses tracked at once; wrong tokens from any further one share a
    // single count, so that many addresses buy no more attempts than one.
    static constexpr std::size_t kAddresses = 1024;

    // How long address still waits; zero when it may try.
    std::chrono::seconds Waiting(const QHostAddress &address, TClock::time_point now) const;
    void Wrong(const QHostAddress &address, TClock::time_point now);

private:
    struct TCount {
        TClock::time_point Since;
        int Wrong = 0;
    };
    // IPv4 (also mapped into IPv6) as it is, IPv6 by its /64 network.
    static QByteArray Key(const QHostAddress &address);
    const TCount *Find(const QByteArray &key) const;

    std::map<QByteArray, TCount> FCounts;
    std::optional<TCount> FOthers; // the addresses past kAddresses
};

// The error document of every refusal: {"error":code,"message":sentence}.
QByteArray ErrorJson(QByteArrayView code, QByteArrayView message);
// A whole response carrying json; extraHeaders each end in CRLF.
QByteArray HttpResponse(int status, QByteArrayView json, bool close,
                        QByteArrayView extraHeaders = {});
