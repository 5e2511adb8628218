// What OBS sends read as typed messages or refused, the scenes resolved into
// what program and preview show, and one connection's conversation, all
// without OBS.

#include "obsprotocol.h"
#include "obsscenes.h"
#include "obssession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TObsSessionEnd)

namespace {
// A message in a few words, so that a table can say what it must read as.
QString Describe(const TObsMessage &message) {
    const auto yes = [](bool value) {
        return value ? u"yes"_s : u"no"_s;
    };
    const auto response = [&yes](const TObsResponse &r) {
        QString text = r.Type + u'#' + r.Id + u' ' + yes(r.Succeeded);
        if (const auto *list = std::get_if<TObsSceneList>(&r.Data))
            text += u" program="_s + list->Program + u" preview="_s + list->Preview +
                    u" scenes="_s + list->Scenes.join(u',');
        if (const auto *groups = std::get_if<TObsGroupList>(&r.Data))
            text += u" groups="_s + groups->Groups.join(u',');
        if (const auto *inputs = std::get_if<TObsInputList>(&r.Data))
            text += u" inputs="_s + inputs->Inputs.join(u',');
        if (const auto *studio = std::get_if<TObsStudioMode>(&r.Data))
            text += u" studio="_s + yes(studio->Enabled);
        if (const auto *items = std::get_if<TObsItemList>(&r.Data)) {
            QStringList each;
            for (const TObsSceneItem &item : items->Items)
                each.append(QString::number(item.Id) + u':' + item.Source +
                            (item.Enabled ? u""_s : u"-hidden"_s) +
                            (item.Container ? u"-container"_s : u""_s));
            text += u" items="_s + each.join(u',');
        }
        return text;
    };
    if (const auto *hello = std::get_if<TObsHello>(&message))
        return u"hello rpc=%1 auth=%2 challenge=%3 salt=%4"_s.arg(hello->RpcVersion)
            .arg(yes(hello->AuthRequired), hello->Challenge, hello->Salt);
    if (const auto *identified = std::get_if<TObsIdentified>(&message))
        return u"identified rpc="_s + QString::number(identified->RpcVersion);
    if (const auto *single = std::get_if<TObsResponse>(&message))
        return u"response "_s + response(*single);
    if (const auto *batch = std::get_if<TObsBatchResponse>(&message)) {
        QStringList results;
        for (const TObsResponse &result : batch->Results)
            results.append(response(result));
        return u"batch "_s + batch->Id + u" ["_s + results.join(u"; "_s) + u']';
    }
    if (const auto *program = std::get_if<TObsProgramChanged>(&message))
        return u"program "_s + program->Scene;
    if (const auto *preview = std::get_if<TObsPreviewChanged>(&message))
        return u"preview "_s + preview->Scene;
    if (const auto *studio = std::get_if<TObsStudioModeChanged>(&message))
        return u"studio "_s + yes(studio->Enabled);
    if (const auto *shown = std::get_if<TObsItemShown>(&message))
        return u"shown %1 %2 %3"_s.arg(shown->Scene).arg(shown->Id).arg(yes(shown->Enabled));
    if (std::holds_alternative<TObsScenesChanged>(message))
        return u"scenes changed"_s;
    if (std::holds_alternative<TObsExiting>(message))
        return u"exiting"_s;
    return u"ignored"_s;
}

QByteArray Json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Event(const QString &type, const QJsonObject &data) {
    return Json(
        {{u"op"_s, 5},
         {u"d"_s,
          QJsonObject{{u"eventType"_s, type}, {u"eventIntent"_s, 4}, {u"eventData"_s, data}}}});
}

// Scenes in a few words: "Main: Cam1, -Cam2, [Sub]; Sub: Cam3". A leading
// '-' hides the item; brackets make it a scene or group of its own.
TObsScenes Scenes(const QString &text) {
    TObsScenes scenes;
    qint64 id = 0;
    for (const QString &scene : text.split(u';', Qt::SkipEmptyParts)) {
        const QString name = scene.section(u':', 0, 0).trimmed();
        QList<TObsSceneItem> &items = scenes[name];
        for (QString item : scene.section(u':', 1).split(u',', Qt::SkipEmptyParts)) {
            item = item.trimmed();
            const bool hidden = item.startsWith(u'-');
            item.remove(0, hidden ? 1 : 0);
            const bool container = item.startsWith(u'[');
            if (container)
                item = item.mid(1, item.size() - 2);
            items.append({++id, item, !hidden, container});
        }
    }
    return scenes;
}

QSet<QString> Names(const QString &list) {
    const QStringList names = list.split(u',', Qt::SkipEmptyParts);
    QSet<QString> set;
    for (const QString &name : names)
        set.insert(name.trimmed());
    return set;
}

// What OBS answers, in the shapes it uses.
QJsonObject Result(const QString &type, const QString &id, const QJsonObject &data) {
    QJsonObject result{{u"requestType"_s, type},
                       {u"requestStatus"_s, QJsonObject{{u"result"_s, true}, {u"code"_s, 100}}},
                       {u"responseData"_s, data}};
    if (!id.isEmpty())
        result.insert(u"requestId"_s, id);
    return result;
}

QByteArray Batch(const QString &id, const QJsonArray &results) {
    return Json(
        {{u"op"_s, 9}, {u"d"_s, QJsonObject{{u"requestId"_s, id}, {u"results"_s, results}}}});
}

QJsonObject ItemJson(qint64 id, const QString &source, bool enabled, const QString &kind) {
    return {{u"sceneItemId"_s, id},
            {u"sourceName"_s, source},
            {u"sceneItemEnabled"_s, enabled},
            {u"isGroup"_s, kind == "group"_L1 ? QJsonValue(true) : QJsonValue(QJsonValue::Null)},
            {u"sourceType"_s,
             kind == "scene"_L1 ? u"OBS_SOURCE_TYPE_SCENE"_s : u"OBS_SOURCE_TYPE_INPUT"_s}};
}

QJsonObject Message(const QByteArray &text) {
    return QJsonDocument::fromJson(text).object();
}
} // namespace

class TestObsProtocol : public QObject {
    Q_OBJECT

private slots:
    void authentication_data();
    void authentication();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void shownSources_data();
    void shownSources();
    void cameraTallies_data();
    void cameraTallies();
    void logsInAndReadsTheScenes();
    void followsTheEvents();
    void anEventWhileReadingStands();
    void endsOnWhatIsNoObs_data();
    void endsOnWhatIsNoObs();
};

void TestObsProtocol::authentication_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<QByteArray>("expected");
    // Worked out apart from this code, with Python's hashlib.
    QTest::newRow("documented example")
        << u"supersecretpassword"_s << u"lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI="_s
        << u"+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="_s
        << "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4="_ba;
    QTest::newRow("not ASCII: UTF-8") << u"pässwort"_s << u"salt"_s << u"challenge"_s
                                      << "uowsaeoJ7CHiAVbiMd9HKCdL8ynPanITKTxF5bYYT8Q="_ba;
    QTest::newRow("empty password") << QString() << u"salt"_s << u"challenge"_s
                                    << "5fmcrqR0I7snYOpUX/Ac22UdSA81TwCyHqCr6eFQyyI="_ba;
}

void TestObsProtocol::authentication() {
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, challenge);
    QFETCH(QByteArray, expected);
    QCOMPARE(ObsAuthentication(password, salt, challenge), expected);
}

void TestObsProtocol::reads_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hello with login")
        << R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,
              "authentication":{"challenge":"ch","salt":"sa"}}})"_ba
        << u"hello rpc=1 auth=yes challenge=ch salt=sa"_s;
    QTest::newRow("hello without login")
        << R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})"_ba
        << u"hello rpc=1 auth=no challenge= salt="_s;
    QTest::newRow("identified") << R"({"op":2,"d":{"negotiatedRpcVersion":1}})"_ba
                                << u"identified rpc=1"_s;
    QTest::newRow("program") << Event(u"CurrentProgramSceneChanged"_s, {{u"sceneName"_s, u"Ä 1"_s}})
                             << u"program Ä 1"_s;
    QTest::newRow("preview") << Event(u"CurrentPreviewSceneChanged"_s, {{u"sceneName"_s, u"B"_s}})
                             << u"preview B"_s;
    QTest::newRow("studio mode") << Event(u"StudioModeStateChanged"_s,
                                          {{u"studioModeEnabled"_s, true}})
                                 << u"studio yes"_s;
    QTest::newRow("item hidden") << Event(u"SceneItemEnableStateChanged"_s,
                                          {{u"sceneName"_s, u"Main"_s},
                                           {u"sceneItemId"_s, 7},
                                           {u"sceneItemEnabled"_s, false}})
                                 << u"shown Main 7 no"_s;
    for (const char *type : {"SceneCreated", "SceneRemoved", "SceneNameChanged", "SceneItemCreated",
                             "SceneItemRemoved", "InputNameChanged", "InputRemoved",
                             "CurrentSceneCollectionChanged", "SceneListChanged", "InputCreated"})
        QTest::newRow(type) << Event(QString::fromLatin1(type), {}) << u"scenes changed"_s;
    QTest::newRow("exit") << Event(u"ExitStarted"_s, {}) << u"exiting"_s;
    QTest::newRow("other event, no data")
        << R"({"op":5,"d":{"eventType":"InputMuteStateChanged","eventIntent":8}})"_ba
        << u"ignored"_s;
    QTest::newRow("other op code") << R"({"op":42,"d":{}})"_ba << u"ignored"_s;
    QTest::newRow("scene list, studio mode off")
        << Batch(u"b"_s, {Result(u"GetSceneList"_s, {},
                                 {{u"currentProgramSceneName"_s, u"Main"_s},
                                  {u"currentPreviewSceneName"_s, QJsonValue::Null},
                                  {u"scenes"_s, QJsonArray{QJsonObject{{u"sceneName"_s, u"Main"_s},
                                                                       {u"sceneIndex"_s, 0}},
                                                           QJsonObject{{u"sceneName"_s, u"Two"_s},
                                                                       {u"sceneIndex"_s, 1}}}}}),
                          Result(u"GetGroupList"_s, {}, {{u"groups"_s, QJsonArray{u"G"_s}}}),
                          Result(u"GetStudioModeEnabled"_s, {}, {{u"studioModeEnabled"_s, false}})})
        << u"batch b [GetSceneList# yes program=Main preview= scenes=Main,Two; "
           u"GetGroupList# yes groups=G; GetStudioModeEnabled# yes studio=no]"_s;
    QTest::newRow("items of a scene and a group")
        << Batch(
               u"i"_s,
               {Result(u"GetSceneItemList"_s, u"Main"_s,
                       {{u"sceneItems"_s, QJsonArray{ItemJson(1, u"Cam 1"_s, true, u"input"_s),
                                                     ItemJson(2, u"Sub"_s, false, u"scene"_s),
                                                     ItemJson(3, u"G"_s, true, u"group"_s)}}}),
                Result(u"GetGroupSceneItemList"_s, u"G"_s,
                       {{u"sceneItems"_s, QJsonArray{ItemJson(4, u"Cam 2"_s, true, u"input"_s)}}})})
        << u"batch i [GetSceneItemList#Main yes items=1:Cam 1,2:Sub-hidden-container,"
           u"3:G-container; GetGroupSceneItemList#G yes items=4:Cam 2]"_s;
    QTest::newRow("a failed request carries no data")
        << R"({"op":9,"d":{"requestId":"i","results":[{"requestType":"GetSceneItemList",
              "requestId":"Gone","requestStatus":{"result":false,"code":600}}]}})"_ba
        << u"batch i [GetSceneItemList#Gone no]"_s;
}

void TestObsProtocol::reads() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const std::variant<TObsMessage, TObsMalformed> read = ReadObsMessage(text);
    if (const auto *malformed = std::get_if<TObsMalformed>(&read))
        QFAIL(qPrintable(malformed->Why));
    QCOMPARE(Describe(std::get<TObsMessage>(read)), expected);
}

void TestObsProtocol::refuses_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << "{op:0}"_ba;
    QTest::newRow("cut short") << R"({"op":0,"d":{"rpcVersion":1})"_ba;
    QTest::newRow("a list") << R"([{"op":0}])"_ba;
    QTest::newRow("no op") << R"({"d":{}})"_ba;
    QTest::newRow("op a string") << R"({"op":"0","d":{"rpcVersion":1}})"_ba;
    QTest::newRow("op a fraction") << R"({"op":0.5,"d":{"rpcVersion":1}})"_ba;
    QTest::newRow("op huge") << R"({"op":1e300,"d":{}})"_ba;
    QTest::newRow("no d") << R"({"op":2})"_ba;
    QTest::newRow("d a list") << R"({"op":2,"d":[]})"_ba;
    QTest::newRow("hello without version") << R"({"op":0,"d":{}})"_ba;
    QTest::newRow("authentication not an object")
        << R"({"op":0,"d":{"rpcVersion":1,"authentication":"x"}})"_ba;
    QTest::newRow("no salt")
        << R"({"op":0,"d":{"rpcVersion":1,"authentication":{"challenge":"c"}}})"_ba;
    QTest::newRow("event without type") << R"({"op":5,"d":{"eventIntent":4}})"_ba;
    QTest::newRow("program without data")
        << R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventIntent":4}})"_ba;
    QTest::newRow("program scene a number")
        << Event(u"CurrentProgramSceneChanged"_s, {{u"sceneName"_s, 3}});
    QTest::newRow("item id a fraction") << Event(
        u"SceneItemEnableStateChanged"_s,
        {{u"sceneName"_s, u"M"_s}, {u"sceneItemId"_s, 1.5}, {u"sceneItemEnabled"_s, true}});
    QTest::newRow("enabled a number")
        << Event(u"SceneItemEnableStateChanged"_s,
                 {{u"sceneName"_s, u"M"_s}, {u"sceneItemId"_s, 1}, {u"sceneItemEnabled"_s, 1}});
    QTest::newRow("batch without results") << R"({"op":9,"d":{"requestId":"b"}})"_ba;
    QTest::newRow("result not an object") << R"({"op":9,"d":{"requestId":"b","results":[1]}})"_ba;
    QTest::newRow("result without status")
        << R"({"op":9,"d":{"requestId":"b","results":[{"requestType":"GetGroupList"}]}})"_ba;
    QTest::newRow("items not a list")
        << Batch(u"b"_s, {Result(u"GetSceneItemList"_s, u"M"_s, {{u"sceneItems"_s, 5}})});
    QTest::newRow("isGroup a string") << Batch(
        u"b"_s,
        {Result(u"GetSceneItemList"_s, u"M"_s,
                {{u"sceneItems"_s,
                  QJsonArray{QJsonObject{{u"sceneItemId"_s, 1},
                                         {u"sourceName"_s, u"C"_s},
                                         {u"sceneItemEnabled"_s, true},
                                         {u"isGroup"_s, u"yes"_s},
                                         {u"sourceType"_s, u"OBS_SOURCE_TYPE_INPUT"_s}}}}})});
    QTest::newRow("an input without a name") << Batch(
        u"b"_s, {Result(u"GetInputList"_s, {},
                        {{u"inputs"_s, QJsonArray{QJsonObject{{u"inputKind"_s, u"x"_s}}}}})});
    QTest::newRow("scene list, preview a number")
        << Batch(u"b"_s, {Result(u"GetSceneList"_s, {},
                                 {{u"currentProgramSceneName"_s, u"M"_s},
                                  {u"currentPreviewSceneName"_s, 1},
                                  {u"scenes"_s, QJsonArray()}})});
    QJsonArray many;
    for (int group = 0; group <= kMaxObsListed; ++group)
        many.append(u"g"_s);
    QTest::newRow("too many listed")
        << Batch(u"b"_s, {Result(u"GetGroupList"_s, {}, {{u"groups"_s, many}})});
    QTest::newRow("too long") << QByteArray(R"({"op":5,"d":{"eventType":")" +
                                            QByteArray(kMaxObsMessage, 'x') +
                                            R"(","eventIntent":1}})");
}

void TestObsProtocol::refuses() {
    QFETCH(QByteArray, text);
    const std::variant<TObsMessage, TObsMalformed> read = ReadObsMessage(text);
    if (const auto *message = std::get_if<TObsMessage>(&read))
        QFAIL(qPrintable(u"read as "_s + Describe(*message)));
    QVERIFY(!std::get<TObsMalformed>(read).Why.isEmpty());
}

void TestObsProtocol::shownSources_data() {
    QTest::addColumn<QString>("scenes");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("shown");
    QTest::newRow("flat") << u"Main: Cam 1, Cam 2"_s << u"Main"_s << u"Main, Cam 1, Cam 2"_s;
    QTest::newRow("hidden item") << u"Main: Cam 1, -Cam 2"_s << u"Main"_s << u"Main, Cam 1"_s;
    QTest::newRow("nested scene") << u"Main: [Sub], Cam 1; Sub: Cam 2"_s << u"Main"_s
                                  << u"Main, Sub, Cam 1, Cam 2"_s;
    QTest::newRow("group") << u"Main: [Group]; Group: Cam 3, -Cam 4"_s << u"Main"_s
                           << u"Main, Group, Cam 3"_s;
    QTest::newRow("a hidden group hides what it holds")
        << u"Main: -[Group], Cam 1; Group: Cam 3"_s << u"Main"_s << u"Main, Cam 1"_s;
    QTest::newRow("hidden in a nested scene")
        << u"Main: [Sub]; Sub: -Cam 2, [Deeper]; Deeper: Cam 5"_s << u"Main"_s
        << u"Main, Sub, Deeper, Cam 5"_s;
    QTest::newRow("hidden here, shown by another item")
        << u"Main: -Cam 1, [Sub]; Sub: Cam 1"_s << u"Main"_s << u"Main, Sub, Cam 1"_s;
    QTest::newRow("a scene shown twice, once hidden")
        << u"Main: -[Sub], [Sub]; Sub: Cam 2"_s << u"Main"_s << u"Main, Sub, Cam 2"_s;
    QTest::newRow("nested scene of no items read")
        << u"Main: [Sub]"_s << u"Main"_s << u"Main, Sub"_s;
    QTest::newRow("a cycle ends") << u"A: [B], Cam 1; B: [A], Cam 2"_s << u"A"_s
                                  << u"A, B, Cam 1, Cam 2"_s;
    QTest::newRow("the scene not read") << u"Main: Cam 1"_s << u"Other"_s << u"Other"_s;
    QTest::newRow("no scene") << u"Main: Cam 1"_s << QString() << QString();
    QString deep;
    for (int level = 0; level < kMaxObsNesting + 5; ++level)
        deep += u"S%1: [S%2], C%1; "_s.arg(level).arg(level + 1);
    QStringList reached{u"S0"_s};
    for (int level = 0; level < kMaxObsNesting; ++level)
        reached << u"C%1"_s.arg(level) << u"S%1"_s.arg(level + 1);
    QTest::newRow("too deep") << deep << u"S0"_s << reached.join(u", "_s);
}

void TestObsProtocol::shownSources() {
    QFETCH(QString, scenes);
    QFETCH(QString, scene);
    QFETCH(QString, shown);
    QCOMPARE(ObsShownSources(Scenes(scenes), scene), Names(shown));
}

void TestObsProtocol::cameraTallies_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QList<TTally>>("expected"); // cameras 1 to 4
    // Camera 1: Cam 1; 2: Cam 2 or Wide; 3: no sources; 4: Cam 4.
    using T = TTally;
    QTest::newRow("program and preview") << u"Main, Cam 1"_s << u"Two, Cam 2"_s
                                         << QList<T>{T::Program, T::Preview, T::Unknown, T::Off};
    QTest::newRow("program over preview") << u"Cam 1, Wide"_s << u"Cam 2, Cam 1"_s
                                          << QList<T>{T::Program, T::Program, T::Unknown, T::Off};
    QTest::newRow("nothing shown")
        << QString() << QString() << QList<T>{T::Off, T::Off, T::Unknown, T::Off};
    QTest::newRow("names match exactly")
        << u"cam 1, Cam 4 "_s << u"Cam"_s << QList<T>{T::Off, T::Off, T::Unknown, T::Off};
}

void TestObsProtocol::cameraTallies() {
    QFETCH(QString, program);
    QFETCH(QString, preview);
    QFETCH(QList<TTally>, expected);
    const QMap<int, QStringList> cameras{
        {1, {u"Cam 1"_s}}, {2, {u"Cam 2"_s, u"Wide"_s}}, {3, {}}, {4, {u"Cam 4"_s}}};
    const auto set = [](const QString &list) {
        QSet<QString> names;
        for (const QString &name : list.split(u',', Qt::SkipEmptyParts))
            names.insert(name.startsWith(u' ') ? name.mid(1) : name);
        return names;
    };
    const QMap<int, TTally> tallies = ObsCameraTallies(cameras, set(program), set(preview));
    QVERIFY(!tallies.contains(3));
    for (int camera = 1; camera <= 4; ++camera)
        QCOMPARE(tallies.value(camera, TTally::Unknown), expected.at(camera - 1));
}

namespace {
// Plays OBS's side of a conversation with one session.
struct TConversation {
    TObsSession Session{u"secret"_s};
    QList<QJsonObject> Sent;
    TObsSession::TStep Last;

    void Say(const QByteArray &text) {
        Last = Session.Receive(text);
        for (const QByteArray &message : Last.Send)
            Sent.append(Message(message));
    }
    // Logs in and answers the two batches of the reading with scenes Main
    // (Cam 1, Sub) and Sub (Cam 2, hidden Cam 3), program Main.
    void Start() {
        Say(R"({"op":0,"d":{"rpcVersion":1,"authentication":{"challenge":"c","salt":"s"}}})");
        Say(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
        AnswerScenes(u"Main"_s, QString(), false);
        AnswerItems();
    }
    QString LastBatchId() const {
        return Sent.isEmpty() ? QString() : Sent.last()[u"d"_s][u"requestId"_s].toString();
    }
    void AnswerScenes(const QString &program, const QString &preview, bool studio) {
        Say(Batch(LastBatchId(),
                  {Result(u"GetSceneList"_s, {},
                          {{u"currentProgramSceneName"_s, program},
                           {u"currentPreviewSceneName"_s,
                            preview.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(preview)},
                           {u"scenes"_s, QJsonArray{QJsonObject{{u"sceneName"_s, u"Main"_s}},
                                                    QJsonObject{{u"sceneName"_s, u"Sub"_s}},
                                                    QJsonObject{{u"sceneName"_s, u"Two"_s}}}}}),
                   Result(u"GetGroupList"_s, {}, {{u"groups"_s, QJsonArray()}}),
                   Result(u"GetInputList"_s, {},
                          {{u"inputs"_s, QJsonArray{QJsonObject{{u"inputName"_s, u"Cam 3"_s}},
                                                    QJsonObject{{u"inputName"_s, u"Cam 1"_s}},
                                                    QJsonObject{{u"inputName"_s, u"Cam 2"_s}}}}}),
                   Result(u"GetStudioModeEnabled"_s, {}, {{u"studioModeEnabled"_s, studio}})}));
    }
    void AnswerItems() {
        const auto items = [](const QString &scene, const QJsonArray &list) {
            return Result(u"GetSceneItemList"_s, scene, {{u"sceneItems"_s, list}});
        };
        Say(Batch(LastBatchId(), {items(u"Main"_s, {ItemJson(1, u"Cam 1"_s, true, u"input"_s),
                                                    ItemJson(2, u"Sub"_s, true, u"scene"_s)}),
                                  items(u"Sub"_s, {ItemJson(3, u"Cam 2"_s, true, u"input"_s),
                                                   ItemJson(4, u"Cam 3"_s, false, u"input"_s)}),
                                  items(u"Two"_s, {ItemJson(5, u"Cam 3"_s, true, u"input"_s)})}));
    }
};
} // namespace

void TestObsProtocol::logsInAndReadsTheScenes() {
    TConversation obs;
    obs.Say(R"({"op":0,"d":{"rpcVersion":1,"authentication":{"challenge":"c","salt":"s"}}})");
    QCOMPARE(obs.Sent.size(), 1);
    QCOMPARE(obs.Sent[0][u"op"_s].toInt(), 1);
    const QJsonObject identify = obs.Sent[0][u"d"_s].toObject();
    QCOMPARE(identify[u"rpcVersion"_s].toInt(), 1);
    QCOMPARE(identify[u"authentication"_s].toString().toLatin1(),
             ObsAuthentication(u"secret"_s, u"s"_s, u"c"_s));
    // Scenes, inputs, scene items, the interface (studio mode) and General:
    // never a high-volume event.
    QCOMPARE(identify[u"eventSubscriptions"_s].toInt(),
             (1 << 0) | (1 << 2) | (1 << 3) | (1 << 7) | (1 << 10));

    obs.Say(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
    QCOMPARE(obs.Sent.size(), 2);
    QCOMPARE(obs.Sent[1][u"op"_s].toInt(), 8);
    QStringList asked;
    for (const QJsonValue &request : obs.Sent[1][u"d"_s][u"requests"_s].toArray())
        asked.append(request[u"requestType"_s].toString());
    QCOMPARE(asked, (QStringList{u"GetSceneList"_s, u"GetGroupList"_s, u"GetInputList"_s,
                                 u"GetStudioModeEnabled"_s}));
    QVERIFY(!obs.Session.Known());

    // An answer to no batch of this reading changes nothing.
    obs.Say(Batch(u"other"_s, {}));
    QCOMPARE(obs.Sent.size(), 2);

    obs.AnswerScenes(u"Main"_s, QString(), false);
    QCOMPARE(obs.Sent.size(), 3);
    QStringList items;
    for (const QJsonValue &request : obs.Sent[2][u"d"_s][u"requests"_s].toArray())
        items.append(request[u"requestType"_s].toString() + u' ' +
                     request[u"requestData"_s][u"sceneName"_s].toString());
    QCOMPARE(items, (QStringList{u"GetSceneItemList Main"_s, u"GetSceneItemList Sub"_s,
                                 u"GetSceneItemList Two"_s}));
    QVERIFY(!obs.Session.Known());

    obs.AnswerItems();
    QVERIFY(obs.Session.Known());
    QVERIFY(obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Program(), Names(u"Main, Cam 1, Sub, Cam 2"_s));
    QCOMPARE(obs.Session.Preview(), QSet<QString>());
    QVERIFY(obs.Last.InputsChanged);
    QCOMPARE(obs.Session.Inputs(), (QStringList{u"Cam 1"_s, u"Cam 2"_s, u"Cam 3"_s}));
    QCOMPARE(obs.Sent.size(), 3);
}

void TestObsProtocol::followsTheEvents() {
    TConversation obs;
    obs.Start();
    const qsizetype sent = obs.Sent.size();

    obs.Say(Event(u"CurrentProgramSceneChanged"_s, {{u"sceneName"_s, u"Two"_s}}));
    QVERIFY(obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Program(), Names(u"Two, Cam 3"_s));
    // Outside studio mode a preview scene shows nothing.
    obs.Say(Event(u"CurrentPreviewSceneChanged"_s, {{u"sceneName"_s, u"Main"_s}}));
    QVERIFY(!obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Preview(), QSet<QString>());
    // Switching to what shows already changes nothing.
    obs.Say(Event(u"CurrentProgramSceneChanged"_s, {{u"sceneName"_s, u"Two"_s}}));
    QVERIFY(!obs.Last.ShownChanged);
    QCOMPARE(obs.Sent.size(), sent); // events are followed without asking

    obs.Say(
        Event(u"SceneItemEnableStateChanged"_s,
              {{u"sceneName"_s, u"Two"_s}, {u"sceneItemId"_s, 5}, {u"sceneItemEnabled"_s, false}}));
    QVERIFY(obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Program(), Names(u"Two"_s));
    QCOMPARE(obs.Sent.size(), sent);

    // Studio mode on: the preview scene comes with a new reading.
    obs.Say(Event(u"StudioModeStateChanged"_s, {{u"studioModeEnabled"_s, true}}));
    QCOMPARE(obs.Sent.size(), sent + 1);
    obs.AnswerScenes(u"Two"_s, u"Main"_s, true);
    obs.AnswerItems();
    QVERIFY(obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Program(), Names(u"Two, Cam 3"_s)); // read again: shown again
    QCOMPARE(obs.Session.Preview(), Names(u"Main, Cam 1, Sub, Cam 2"_s));
    obs.Say(Event(u"CurrentPreviewSceneChanged"_s, {{u"sceneName"_s, u"Sub"_s}}));
    QCOMPARE(obs.Session.Preview(), Names(u"Sub, Cam 2"_s));
    obs.Say(Event(u"StudioModeStateChanged"_s, {{u"studioModeEnabled"_s, false}}));
    QVERIFY(obs.Last.ShownChanged);
    QCOMPARE(obs.Session.Preview(), QSet<QString>());

    // An item this session has not read, and a new scene: read again.
    const qsizetype before = obs.Sent.size();
    obs.Say(
        Event(u"SceneItemEnableStateChanged"_s,
              {{u"sceneName"_s, u"Two"_s}, {u"sceneItemId"_s, 99}, {u"sceneItemEnabled"_s, true}}));
    QCOMPARE(obs.Sent.size(), before + 1);
    QCOMPARE(obs.Sent.last()[u"op"_s].toInt(), 8);
    // A second change while reading asks once more, after this reading.
    obs.Say(Event(u"SceneCreated"_s, {{u"sceneName"_s, u"New"_s}, {u"isGroup"_s, false}}));
    QCOMPARE(obs.Sent.size(), before + 1);
    obs.AnswerScenes(u"Two"_s, QString(), false);
    obs.AnswerItems();
    QCOMPARE(obs.Sent.size(), before + 3);
    QCOMPARE(obs.Sent.last()[u"d"_s][u"requests"_s][0][u"requestType"_s].toString(),
             u"GetSceneList"_s);
}

void TestObsProtocol::anEventWhileReadingStands() {
    TConversation obs;
    obs.Start();
    obs.Say(Event(u"SceneRemoved"_s, {{u"sceneName"_s, u"Old"_s}}));
    // The answer was made before the switch, which came in between.
    obs.Say(Event(u"CurrentProgramSceneChanged"_s, {{u"sceneName"_s, u"Two"_s}}));
    QCOMPARE(obs.Session.Program(), Names(u"Two, Cam 3"_s));
    obs.AnswerScenes(u"Main"_s, QString(), false);
    obs.AnswerItems();
    QCOMPARE(obs.Session.Program(), Names(u"Two, Cam 3"_s));
}

void TestObsProtocol::endsOnWhatIsNoObs_data() {
    QTest::addColumn<QList<QByteArray>>("said");
    QTest::addColumn<TObsSessionEnd>("end");
    const QByteArray hello = R"({"op":0,"d":{"rpcVersion":1}})";
    QTest::newRow("no hello first")
        << QList<QByteArray>{R"({"op":2,"d":{"negotiatedRpcVersion":1}})"}
        << TObsSessionEnd::Malformed;
    QTest::newRow("not JSON") << QList<QByteArray>{hello, "{"} << TObsSessionEnd::Malformed;
    QTest::newRow("an older protocol")
        << QList<QByteArray>{R"({"op":0,"d":{"rpcVersion":0}})"} << TObsSessionEnd::Unsupported;
    QTest::newRow("another version agreed")
        << QList<QByteArray>{hello, R"({"op":2,"d":{"negotiatedRpcVersion":2}})"}
        << TObsSessionEnd::Unsupported;
    QTest::newRow("an event before the login")
        << QList<QByteArray>{hello, Event(u"ExitStarted"_s, {})} << TObsSessionEnd::Malformed;
    QTest::newRow("shutting down")
        << QList<QByteArray>{hello, R"({"op":2,"d":{"negotiatedRpcVersion":1}})",
                             Event(u"ExitStarted"_s, {})}
        << TObsSessionEnd::Exiting;
}

void TestObsProtocol::endsOnWhatIsNoObs() {
    QFETCH(QList<QByteArray>, said);
    QFETCH(TObsSessionEnd, end);
    TObsSession session(u"x"_s);
    for (qsizetype index = 0; index < said.size(); ++index) {
        const TObsSession::TStep step = session.Receive(said[index]);
        QCOMPARE(step.End.has_value(), index == said.size() - 1);
        if (step.End) {
            QCOMPARE(*step.End, end);
            QVERIFY(!step.Why.isEmpty());
        }
    }
    QVERIFY(!session.Known());
}

QTEST_APPLESS_MAIN(TestObsProtocol)
#include "tst_obsprotocol.moc"
