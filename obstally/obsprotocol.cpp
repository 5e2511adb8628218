#include "obsprotocol.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
enum TOpCode {
    kHello = 0,
    kIdentify = 1,
    kIdentified = 2,
    kEvent = 5,
    kRequestResponse = 7,
    kRequestBatch = 8,
    kRequestBatchResponse = 9
};

// Scenes, inputs (their names), scene items and the user interface (studio
// mode), and General for ExitStarted. No high-volume event.
constexpr int kSubscriptions = (1 << 0) | (1 << 2) | (1 << 3) | (1 << 7) | (1 << 10);

// A field that is missing or of another type ends the reading.
struct TBad {
    QString Why;
};

QString Field(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw TBad{key + u" is not a string"_s};
    return value.toString();
}

bool Flag(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        throw TBad{key + u" is not true or false"_s};
    return value.toBool();
}

// An integer that a double carries exactly.
qint64 Whole(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > 9007199254740992.0)
        throw TBad{key + u" is not a whole number"_s};
    return qint64(number);
}

QJsonObject Object(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw TBad{key + u" is not an object"_s};
    return value.toObject();
}

QJsonArray List(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throw TBad{key + u" is not a list"_s};
    const QJsonArray list = value.toArray();
    if (list.size() > kMaxObsListed)
        throw TBad{key + u" lists too many"_s};
    return list;
}

QJsonObject Entry(const QJsonValue &value) {
    if (!value.isObject())
        throw TBad{u"a list entry is not an object"_s};
    return value.toObject();
}

TObsHello ReadHello(const QJsonObject &d) {
    TObsHello hello;
    hello.RpcVersion = int(std::clamp<qint64>(Whole(d, "rpcVersion"_L1), 0, 1 << 30));
    if (d.contains("authentication"_L1)) {
        const QJsonObject authentication = Object(d, "authentication"_L1);
        hello.AuthRequired = true;
        hello.Challenge = Field(authentication, "challenge"_L1);
        hello.Salt = Field(authentication, "salt"_L1);
    }
    return hello;
}

TObsResponseData ReadData(const QString &type, const QJsonObject &data) {
    if (type == "GetSceneList"_L1) {
        TObsSceneList list;
        list.Program = Field(data, "currentProgramSceneName"_L1);
        // null outside studio mode
        if (!data.value("currentPreviewSceneName"_L1).isNull())
            list.Preview = Field(data, "currentPreviewSceneName"_L1);
        for (const QJsonValue &scene : List(data, "scenes"_L1))
            list.Scenes.append(Field(Entry(scene), "sceneName"_L1));
        return list;
    }
    if (type == "GetGroupList"_L1) {
        TObsGroupList list;
        for (const QJsonValue &group : List(data, "groups"_L1)) {
            if (!group.isString())
                throw TBad{u"a group is not a string"_s};
            list.Groups.append(group.toString());
        }
        return list;
    }
    if (type == "GetInputList"_L1) {
        TObsInputList list;
        for (const QJsonValue &input : List(data, "inputs"_L1))
            list.Inputs.append(Field(Entry(input), "inputName"_L1));
        return list;
    }
    if (type == "GetStudioModeEnabled"_L1)
        return TObsStudioMode{Flag(data, "studioModeEnabled"_L1)};
    if (type == "GetSceneItemList"_L1 || type == "GetGroupSceneItemList"_L1) {
        TObsItemList list;
        for (const QJsonValue &value : List(data, "sceneItems"_L1)) {
            const QJsonObject item = Entry(value);
            const QJsonValue isGroup = item.value("isGroup"_L1);
            if (!isGroup.isBool() && !isGroup.isNull() && !isGroup.isUndefined())
                throw TBad{u"isGroup is not true, false or null"_s};
            list.Items.append(
                {Whole(item, "sceneItemId"_L1), Field(item, "sourceName"_L1),
                 Flag(item, "sceneItemEnabled"_L1),
                 isGroup.toBool() || Field(item, "sourceType"_L1) == "OBS_SOURCE_TYPE_SCENE"_L1});
        }
        return list;
    }
    return TObsNoData{};
}

TObsResponse ReadResponse(const QJsonObject &d) {
    TObsResponse response;
    response.Type = Field(d, "requestType"_L1);
    // A batch's requests may go without an id.
    if (d.contains("requestId"_L1))
        response.Id = Field(d, "requestId"_L1);
    response.Succeeded = Flag(Object(d, "requestStatus"_L1), "result"_L1);
    if (response.Succeeded)
        response.Data = ReadData(response.Type, d.value("responseData"_L1).toObject());
    return response;
}

TObsMessage ReadEvent(const QJsonObject &d) {
    const QString type = Field(d, "eventType"_L1);
    if (type == "CurrentProgramSceneChanged"_L1)
        return TObsProgramChanged{Field(Object(d, "eventData"_L1), "sceneName"_L1)};
    if (type == "CurrentPreviewSceneChanged"_L1)
        return TObsPreviewChanged{Field(Object(d, "eventData"_L1), "sceneName"_L1)};
    if (type == "StudioModeStateChanged"_L1)
        return TObsStudioModeChanged{Flag(Object(d, "eventData"_L1), "studioModeEnabled"_L1)};
    if (type == "SceneItemEnableStateChanged"_L1) {
        const QJsonObject event = Object(d, "eventData"_L1);
        return TObsItemShown{Field(event, "sceneName"_L1), Whole(event, "sceneItemId"_L1),
                             Flag(event, "sceneItemEnabled"_L1)};
    }
    static const QStringList changes = {
        u"SceneCreated"_s,     u"SceneRemoved"_s,     u"SceneNameChanged"_s,
        u"SceneListChanged"_s, u"SceneItemCreated"_s, u"SceneItemRemoved"_s,
        u"InputNameChanged"_s, u"InputRemoved"_s,     u"CurrentSceneCollectionChanged"_s,
        u"InputCreated"_s};
    if (changes.contains(type))
        return TObsScenesChanged{};
    if (type == "ExitStarted"_L1)
        return TObsExiting{};
    return TObsIgnored{};
}

TObsMessage Read(const QJsonObject &message) {
    const qint64 op = Whole(message, "op"_L1);
    const QJsonObject d = Object(message, "d"_L1);
    switch (op) {
    case kHello:
        return ReadHello(d);
    case kIdentified:
        return TObsIdentified{
            int(std::clamp<qint64>(Whole(d, "negotiatedRpcVersion"_L1), 0, 1 << 30))};
    case kEvent:
        return ReadEvent(d);
    case kRequestResponse:
        return ReadResponse(d);
    case kRequestBatchResponse: {
        TObsBatchResponse batch;
        batch.Id = Field(d, "requestId"_L1);
        for (const QJsonValue &result : List(d, "results"_L1))
            batch.Results.append(ReadResponse(Entry(result)));
        return batch;
    }
    default:
        return TObsIgnored{};
    }
}

QByteArray Base64Sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
}

QByteArray Text(int op, const QJsonObject &d) {
    return QJsonDocument(QJsonObject{{u"op"_s, op}, {u"d"_s, d}}).toJson(QJsonDocument::Compact);
}
} // namespace

std::variant<TObsMessage, TObsMalformed> ReadObsMessage(QByteArrayView text) {
    if (text.size() > kMaxObsMessage)
        return TObsMalformed{u"message too long"_s};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return TObsMalformed{u"not JSON: "_s + error.errorString()};
    if (!document.isObject())
        return TObsMalformed{u"not a JSON object"_s};
    try {
        return Read(document.object());
    } catch (const TBad &bad) {
        return TObsMalformed{bad.Why};
    }
}

QByteArray ObsAuthentication(const QString &password, const QString &salt,
                             const QString &challenge) {
    return Base64Sha256(Base64Sha256((password + salt).toUtf8()) + challenge.toUtf8());
}

QByteArray ObsIdentify(const QByteArray &authentication) {
    QJsonObject d{{u"rpcVersion"_s, kObsRpcVersion}, {u"eventSubscriptions"_s, kSubscriptions}};
    if (!authentication.isEmpty())
        d.insert(u"authentication"_s, QString::fromLatin1(authentication));
    return Text(kIdentify, d);
}

QByteArray ObsRequestBatch(const QString &id, const QList<TObsRequest> &requests) {
    QJsonArray list;
    for (const TObsRequest &request : requests) {
        QJsonObject entry{{u"requestType"_s, request.Type}, {u"requestId"_s, request.Id}};
        if (!request.SceneName.isEmpty())
            entry.insert(u"requestData"_s, QJsonObject{{u"sceneName"_s, request.SceneName}});
        list.append(entry);
    }
    return Text(kRequestBatch, {{u"requestId"_s, id}, {u"requests"_s, list}});
}
