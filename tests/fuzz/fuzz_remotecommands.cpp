// Any bytes as a control surface's call: an HTTP request's method, path,
// query and body, or a WebSocket message. Nothing crashes; a refusal has a
// status of the README's list, a code and a sentence of bounded length; a
// command carries only values in its bounds; every answer is a JSON object,
// a message's with its id and status.

#include "presetnumbers.h"
#include "remotecommands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void RequireInBounds(const TRemoteCommand &command) {
    switch (command.Verb) {
    case TRemoteVerb::Select:
        Require(command.Camera >= 1 && command.Camera <= MaxCameras);
        break;
    case TRemoteVerb::Recall:
    case TRemoteVerb::Store:
        Require(IsOfferedPreset(command.Preset));
        break;
    case TRemoteVerb::Name:
        Require(IsOfferedPreset(command.Preset));
        Require(command.Name.size() <= MaxPresetNameLength);
        for (const QChar c : command.Name)
            Require(c.category() != QChar::Other_Control);
        break;
    case TRemoteVerb::Move:
        Require(GroupOf(command.Code) == TMotionGroup::PanTilt);
        Require(!command.Pan || (*command.Pan >= MinPanSpeed && *command.Pan <= MaxPanSpeed));
        Require(!command.Tilt || (*command.Tilt >= MinTiltSpeed && *command.Tilt <= MaxTiltSpeed));
        Require(!command.Speed);
        break;
    case TRemoteVerb::Zoom:
    case TRemoteVerb::Focus:
        Require(GroupOf(command.Code) ==
                (command.Verb == TRemoteVerb::Zoom ? TMotionGroup::Zoom : TMotionGroup::Focus));
        Require(!command.Speed ||
                (*command.Speed >= MinZoomSpeed && *command.Speed <= MaxZoomSpeed));
        Require(!command.Pan && !command.Tilt);
        break;
    case TRemoteVerb::State:
    case TRemoteVerb::Cameras:
    case TRemoteVerb::Home:
    case TRemoteVerb::Stop:
    case TRemoteVerb::Fast:
        break;
    }
    Require(command.Lease >= MinLease && command.Lease <= MaxLease);
}

// The first byte chooses the kind, the method and where the token came; a
// request's path, query and body are the lines that follow.
TRemoteCall CallOf(const uint8_t *data, size_t size) {
    TRemoteCall call;
    const uint8_t choice = size > 0 ? data[0] : 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0),
                          qsizetype(size > 0 ? size - 1 : 0));
    if (choice & 1) {
        call.Kind = TRemoteCall::Message;
        call.Body = rest;
        return call;
    }
    call.Method = (choice & 2) ? "GET" : (choice & 4) ? "PUT" : "POST";
    call.TokenInQuery = (choice & 8) != 0;
    const QList<QByteArray> lines = rest.split('\n');
    call.Path = QString::fromUtf8(lines.value(0));
    for (const QByteArray &pair : lines.value(1).split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        call.Query.append({QString::fromUtf8(pair.first(equals < 0 ? pair.size() : equals)),
                           QString::fromUtf8(equals < 0 ? QByteArray() : pair.mid(equals + 1))});
    }
    const qsizetype body = rest.indexOf('\n', rest.indexOf('\n') + 1);
    if (body >= 0)
        call.Body = rest.mid(body + 1);
    return call;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const TRemoteCall call = CallOf(data, size);
    const TParsedCall parsed = ParseRemoteCall(call);
    Require(parsed.Id.isUndefined() || parsed.Id.isDouble() || parsed.Id.isString());
    TRemoteAnswer answer;
    if (const auto *error = std::get_if<TRemoteError>(&parsed.Result)) {
        Require(error->Status == 400 || error->Status == 404 || error->Status == 405);
        Require(!error->Code.isEmpty() && !error->Message.isEmpty());
        Require(error->Message.size() <= 300 && error->Field.size() <= 65);
        answer = RemoteErrorAnswer(call, parsed.Id, *error);
    } else {
        RequireInBounds(std::get<TRemoteCommand>(parsed.Result));
        answer = RemoteAnswer(call, parsed.Id, 200, {{u"ok"_s, true}});
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.Json);
    Require(document.isObject());
    if (call.Kind == TRemoteCall::Message)
        Require(document.object().contains(u"id"_s) && document.object().contains(u"status"_s));
    return 0;
}
