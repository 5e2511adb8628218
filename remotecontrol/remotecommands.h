#pragma once

#include "ptzcodes.h"
#include "remotecall.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <variant>

// The control API's versioned prefix; paths below it are the table's.
inline constexpr char RemotePrefix[] = "/api/v1";

enum class TRemoteVerb {
    State,
    Cameras,
    Select,
    Recall,
    Store,
    Name,
    Home,
    Move,
    Zoom,
    Focus,
    Stop,
    Fast
};

// What a command takes besides its name.
enum class TRemoteField { Camera, Preset, Direction, Pan, Tilt, Speed, Lease, Name, Fast };

// One command as HTTP and the WebSocket both offer it. Path is below the
// prefix; "{camera}", "{preset}", "{direction}" and "{fast}" stand for one
// segment holding that field. An action is a POST, or a GET with the token in
// the query; the others are reads, by GET only.
struct TRemoteCommandForm {
    TRemoteVerb Verb;
    const char *Name; // a message's "command"
    const char *Path;
    bool Action;
    unsigned Fields; // bits of TRemoteField the command takes (path ones included)
};

extern const std::array<TRemoteCommandForm, 12> RemoteCommands;

// The field's name in a query, a body or a message.
const char *RemoteFieldName(TRemoteField field);

// The bounds of what a command may ask for.
inline constexpr int MinPanSpeed = 1, MaxPanSpeed = 24;
inline constexpr int MinTiltSpeed = 1, MaxTiltSpeed = 20;
inline constexpr int MinZoomSpeed = 0, MaxZoomSpeed = 7; // focus alike
inline constexpr std::chrono::milliseconds DefaultLease{1000};
inline constexpr std::chrono::milliseconds MinLease{100};
inline constexpr std::chrono::milliseconds MaxLease{10000};
inline constexpr int MaxPresetNameLength = 64;

// A call as a command: every field checked against its range. Camera is
// only checked against the most cameras there can be; the fleet knows how
// many there are.
struct TRemoteCommand {
    TRemoteVerb Verb = TRemoteVerb::State;
    int Camera = 0; // from 1
    int Preset = 0;
    TMotionCode Code = PanTiltStop; // Move, Zoom, Focus
    // Unset: the pad's speed. Pan and tilt for a move, Speed for zoom and focus.
    std::optional<int> Pan;
    std::optional<int> Tilt;
    std::optional<int> Speed;
    std::chrono::milliseconds Lease = DefaultLease;
    QString Name;
    bool Fast = false;
};

// A refusal: the HTTP status, a code from the README's list, the field it is
// about (may be empty) and an English sentence.
struct TRemoteError {
    int Status = 400;
    QString Code;
    QString Field;
    QString Message;
};

struct TParsedCall {
    // A message's id as it came (undefined when it had none), for its answer.
    QJsonValue Id{QJsonValue::Undefined};
    std::variant<TRemoteCommand, TRemoteError> Result;
};

// A Request or a Message as a command, or why not. No I/O; any bytes.
TParsedCall ParseRemoteCall(const TRemoteCall &call);

// The answer to a Request or a Message: for a request the object itself,
// for a message the object with its "id" and "status" added.
TRemoteAnswer RemoteAnswer(const TRemoteCall &call, const QJsonValue &id, int status,
                           QJsonObject object);
TRemoteAnswer RemoteErrorAnswer(const TRemoteCall &call, const QJsonValue &id,
                                const TRemoteError &error);
