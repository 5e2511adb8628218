#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

// What one request may bring: its request line and headers together, its
// body, and how many header fields. A control surface's requests are a few
// hundred bytes.
inline constexpr qsizetype kMaxRequestHead = 8 * 1024;
inline constexpr qsizetype kMaxRequestBody = 16 * 1024;
inline constexpr qsizetype kMaxHeaderFields = 64;

// One HTTP/1.x request as it came, before any meaning.
struct THttpRequest {
    QByteArray Method;
    QByteArray Target; // origin-form: the path and the query, as sent
    int MinorVersion = 1;
    // Names lowercased, values without their surrounding blanks, in order.
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // The field's value when it came exactly once (name lowercased).
    std::optional<QByteArray> Header(QByteArrayView name) const;
    qsizetype HeaderCount(QByteArrayView name) const;
    // Whether the client keeps the connection for another request.
    bool KeepAlive() const;
    // A WebSocket handshake: GET with "Upgrade: websocket".
    bool Upgrade() const;
};

// Reads one request at a time from what a connection sends, strictly: CRLF
// line ends only, no folded or nameless header lines, no blank before a
// header's colon, one Host, one Content-Length of digits, no
// Transfer-Encoding, no control byte but a tab in a value.
class THttpRequestParser {
public:
    enum TState {
        NeedMore,     // the request is not whole yet
        Complete,     // Request() is whole; Reset() before the next one
        Malformed,    // not a request this server takes
        HeadTooLarge, // request line and headers past kMaxRequestHead or kMaxHeaderFields
        BodyTooLarge  // Content-Length past kMaxRequestBody
    };

    // Takes from bytes what belongs to this request and says how much; the
    // rest belongs to the next one. A failure stays until Reset().
    qsizetype Feed(QByteArrayView bytes);
    TState State() const { return FState; }
    // Any byte of this request came.
    bool Started() const { return FStarted; }
    // The head is read: Request() has all but its body.
    bool HeadRead() const { return FHeadRead; }
    const THttpRequest &Request() const { return FRequest; }
    void Reset();

private:
    TState ParseHead();

    TState FState = NeedMore;
    bool FStarted = false;
    bool FHeadRead = false;
    QByteArray FHead;
    qsizetype FBodySize = 0;
    THttpRequest FRequest;
};
