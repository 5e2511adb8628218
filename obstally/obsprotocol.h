#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What this client says and reads of obs-websocket 5 (JSON over text
// messages). Reading does no I/O: text in, a typed message or a named
// failure out. Only what tally needs is typed; everything else reads as
// Ignored.

// One message may be as long as this: a scene collection of a few hundred
// scenes and their items stays far below.
inline constexpr qsizetype kMaxObsMessage = 4 * 1024 * 1024;
// Bounds on what one message may list, against a peer that sends millions of
// tiny entries within the length.
inline constexpr qsizetype kMaxObsListed = 10000;
// The one protocol version this client speaks.
inline constexpr int kObsRpcVersion = 1;

// The server's close codes this client tells apart.
inline constexpr int kObsAuthenticationFailed = 4009;
inline constexpr int kObsUnsupportedRpcVersion = 4010;

// The first message: what the login needs.
struct TObsHello {
    int RpcVersion = 0;
    bool AuthRequired = false;
    QString Challenge;
    QString Salt;
};

// The login went through.
struct TObsIdentified {
    int RpcVersion = 0;
};

// One item of a scene or group. Container: the item shows a scene or a
// group, whose own items it shows in turn.
struct TObsSceneItem {
    qint64 Id = 0;
    QString Source;
    bool Enabled = false;
    bool Container = false;

    friend bool operator==(const TObsSceneItem &, const TObsSceneItem &) = default;
};

// The answers to what this client asks, by kind.
struct TObsSceneList {
    QString Program;
    QString Preview; // empty outside studio mode
    QStringList Scenes;
};
struct TObsGroupList {
    QStringList Groups;
};
// The names of every input (what a camera's sources may name).
struct TObsInputList {
    QStringList Inputs;
};
struct TObsStudioMode {
    bool Enabled = false;
};
struct TObsItemList {
    QList<TObsSceneItem> Items;
};
struct TObsNoData {};
using TObsResponseData = std::variant<TObsNoData, TObsSceneList, TObsGroupList, TObsInputList,
                                      TObsStudioMode, TObsItemList>;

// One answer, alone or in a batch. A request that failed carries no data.
struct TObsResponse {
    QString Id; // as the request gave it
    QString Type;
    bool Succeeded = false;
    TObsResponseData Data;
};

struct TObsBatchResponse {
    QString Id;
    QList<TObsResponse> Results;
};

// The events tally follows.
struct TObsProgramChanged {
    QString Scene;
};
struct TObsPreviewChanged {
    QString Scene;
};
struct TObsStudioModeChanged {
    bool Enabled = false;
};
struct TObsItemShown {
    QString Scene; // the scene or group that holds the item
    qint64 Id = 0;
    bool Enabled = false;
};
// Scenes, groups, items or names changed otherwise: what is shown must be
// asked again.
struct TObsScenesChanged {};
// OBS is shutting down.
struct TObsExiting {};
// A message of a kind tally has no use for.
struct TObsIgnored {};

using TObsMessage =
    std::variant<TObsIgnored, TObsHello, TObsIdentified, TObsResponse, TObsBatchResponse,
                 TObsProgramChanged, TObsPreviewChanged, TObsStudioModeChanged, TObsItemShown,
                 TObsScenesChanged, TObsExiting>;

// Why a text is no message of obs-websocket 5 (short, English, for a log).
struct TObsMalformed {
    QString Why;
};

// Reads one text message as it came (UTF-8).
std::variant<TObsMessage, TObsMalformed> ReadObsMessage(QByteArrayView text);

// What the server's challenge asks for: base64(sha256(base64(sha256(password
// + salt)) + challenge)).
QByteArray ObsAuthentication(const QString &password, const QString &salt,
                             const QString &challenge);

// The login, subscribed to the events tally follows; authentication empty
// when the server asks for none.
QByteArray ObsIdentify(const QByteArray &authentication);

// One request of a batch: its type, and for the item lists the scene or group.
struct TObsRequest {
    QString Type;
    QString Id;
    QString SceneName; // empty: no request data
};
QByteArray ObsRequestBatch(const QString &id, const QList<TObsRequest> &requests);
