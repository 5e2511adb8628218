#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

// Who may reach the control API, and on which port.
struct TRemoteListen {
    enum TAccess {
        ThisComputer, // loopback only, IPv4 and IPv6
        Network       // every address, still with the token
    };
    TAccess Access = ThisComputer;
    quint16 Port = 0;
};

// What a control surface asked for, once the server let it through: sent to
// the listening address, from an allowed origin, with the right token and
// within every limit. Calls reach the GUI thread in the order they came.
struct TRemoteCall {
    enum TKind {
        Request, // one HTTP request below the versioned prefix
        Message, // one text message of a WebSocket
        Closed   // a WebSocket went or fell silent: whatever it held ends
    };
    TKind Kind = Request;
    // The connection: each HTTP request is one, a WebSocket's messages share theirs.
    std::uint64_t Session = 0;
    // Request: "GET" or "POST"; the path below the prefix ("/cameras/2/select");
    // the query's pairs, decoded, the token taken out.
    QByteArray Method;
    QString Path;
    QList<std::pair<QString, QString>> Query;
    // Request: the token came in the query rather than in a header, which a
    // surface that can only open a URL does; an action by GET needs it so.
    bool TokenInQuery = false;
    // Request: the body. Message: the message's text, UTF-8.
    QByteArray Body;
};

// The answer to a Request or a Message: an HTTP status (a Message's answer
// carries its own in the JSON) and a JSON document.
struct TRemoteAnswer {
    int Status = 200;
    QByteArray Json;
};

// Carries a call out on the GUI thread, at once; a Closed call's answer is not sent.
using TRemoteCallHandler = std::function<TRemoteAnswer(const TRemoteCall &)>;
