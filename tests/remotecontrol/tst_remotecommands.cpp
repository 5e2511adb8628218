#include "remotecommands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList MoveWords = {u"up"_s,      u"down"_s,     u"left"_s,      u"right"_s, u"leftup"_s,
                               u"rightup"_s, u"leftdown"_s, u"rightdown"_s, u"stop"_s};
const QStringList ZoomWords = {u"in"_s, u"out"_s, u"stop"_s};
const QStringList FocusWords = {u"near"_s, u"far"_s, u"stop"_s};

QString Word(const TMotionCode &code) {
    if (const auto *zoom = std::get_if<TZoomCode>(&code))
        return ZoomWords.value(*zoom);
    if (const auto *focus = std::get_if<TFocusCode>(&code))
        return FocusWords.value(*focus);
    return MoveWords.value(std::get<TPanTiltCode>(code));
}

// The command in a line: its name, then the fields it carries that were set.
QString Described(const TRemoteCommand &command) {
    const TRemoteCommandForm &form = RemoteCommands.at(size_t(command.Verb));
    QString line = QString::fromLatin1(form.Name);
    const auto add = [&line](const QString &part) {
        line += u' ' + part;
    };
    const auto number = [&add](const char *name, std::optional<int> value) {
        if (value)
            add(QString::fromLatin1(name) + u'=' + QString::number(*value));
    };
    switch (command.Verb) {
    case TRemoteVerb::Select:
        number("camera", command.Camera);
        break;
    case TRemoteVerb::Recall:
    case TRemoteVerb::Store:
        number("preset", command.Preset);
        break;
    case TRemoteVerb::Name:
        number("preset", command.Preset);
        add(u"name="_s + command.Name);
        break;
    case TRemoteVerb::Move:
    case TRemoteVerb::Zoom:
    case TRemoteVerb::Focus:
        add(Word(command.Code));
        number("pan", command.Pan);
        number("tilt", command.Tilt);
        number("speed", command.Speed);
        number("lease", int(command.Lease.count()));
        break;
    case TRemoteVerb::Fast:
        add(command.Fast ? u"on"_s : u"off"_s);
        break;
    case TRemoteVerb::State:
    case TRemoteVerb::Cameras:
    case TRemoteVerb::Home:
    case TRemoteVerb::Stop:
        break;
    }
    return line;
}

QString Described(const TParsedCall &parsed) {
    if (const auto *error = std::get_if<TRemoteError>(&parsed.Result))
        return u"error "_s + QString::number(error->Status) + u' ' + error->Code +
               (error->Field.isEmpty() ? QString() : u' ' + error->Field);
    return Described(std::get<TRemoteCommand>(parsed.Result));
}

TRemoteCall Request(const QByteArray &method, const QString &path, const QString &query = {},
                    const QByteArray &body = {}, bool tokenInQuery = false) {
    TRemoteCall call;
    call.Kind = TRemoteCall::Request;
    call.Method = method;
    call.Path = path;
    if (!query.isEmpty())
        for (const QString &pair : query.split(u'&')) {
            const qsizetype equals = pair.indexOf(u'=');
            call.Query.append({pair.first(equals), pair.mid(equals + 1)});
        }
    call.Body = body;
    call.TokenInQuery = tokenInQuery;
    return call;
}

TRemoteCall Message(const QByteArray &text) {
    TRemoteCall call;
    call.Kind = TRemoteCall::Message;
    call.Session = 7;
    call.Body = text;
    return call;
}

} // namespace

// The command table as the surfaces reach it: paths, methods, queries,
// bodies and messages, each value at and past its bounds.
class TestRemoteCommands : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void messages_data();
    void messages();
    void bothDoorsAgree();
    void answers();
};

void TestRemoteCommands::requests_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("tokenInQuery");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const QByteArray &method, const QString &path,
                        const QString &query, const QByteArray &body, bool tokenInQuery,
                        const QString &expected) {
        QTest::newRow(name) << method << path << query << body << tokenInQuery << expected;
    };
    row("state", "GET", u"/state"_s, {}, {}, false, u"state"_s);
    row("state by POST", "POST", u"/state"_s, {}, {}, false, u"error 405 method_not_allowed"_s);
    row("cameras", "GET", u"/cameras"_s, {}, {}, false, u"cameras"_s);
    row("a read takes no field", "GET", u"/cameras"_s, u"camera=1"_s, {}, false,
        u"error 400 unknown_field camera"_s);
    row("a GET has no body", "GET", u"/state"_s, {}, "{}", false, u"error 400 bad_request"_s);
    row("select", "POST", u"/cameras/2/select"_s, {}, {}, false, u"select camera=2"_s);
    row("select 16", "POST", u"/cameras/16/select"_s, {}, {}, false, u"select camera=16"_s);
    row("select 0", "POST", u"/cameras/0/select"_s, {}, {}, false,
        u"error 400 out_of_range camera"_s);
    row("select 17", "POST", u"/cameras/17/select"_s, {}, {}, false,
        u"error 400 out_of_range camera"_s);
    row("select a huge number", "POST", u"/cameras/99999999999999999999/select"_s, {}, {}, false,
        u"error 400 out_of_range camera"_s);
    row("select a sign", "POST", u"/cameras/+2/select"_s, {}, {}, false,
        u"error 400 bad_request camera"_s);
    row("select a word", "POST", u"/cameras/two/select"_s, {}, {}, false,
        u"error 400 bad_request camera"_s);
    row("select nothing", "POST", u"/cameras//select"_s, {}, {}, false,
        u"error 400 bad_request camera"_s);
    row("an action by GET without the token in the query", "GET", u"/cameras/2/select"_s, {}, {},
        false, u"error 405 method_not_allowed"_s);
    row("an action by GET with the token in the query", "GET", u"/cameras/2/select"_s, {}, {}, true,
        u"select camera=2"_s);
    row("another method", "PUT", u"/home"_s, {}, {}, false, u"error 405 method_not_allowed"_s);
    row("recall 0", "POST", u"/presets/0/recall"_s, {}, {}, false, u"recall preset=0"_s);
    row("recall 89", "POST", u"/presets/89/recall"_s, {}, {}, false, u"recall preset=89"_s);
    row("recall 90", "POST", u"/presets/90/recall"_s, {}, {}, false,
        u"error 400 out_of_range preset"_s);
    row("recall 99", "POST", u"/presets/99/recall"_s, {}, {}, false,
        u"error 400 out_of_range preset"_s);
    row("recall 100", "POST", u"/presets/100/recall"_s, {}, {}, false, u"recall preset=100"_s);
    row("store 254", "POST", u"/presets/254/store"_s, {}, {}, false, u"store preset=254"_s);
    row("store 255", "POST", u"/presets/255/store"_s, {}, {}, false,
        u"error 400 out_of_range preset"_s);
    row("name in the body", "POST", u"/presets/3/name"_s, {}, R"({"name":"Altar"})", false,
        u"name preset=3 name=Altar"_s);
    row("name in the query", "GET", u"/presets/3/name"_s, u"name=Altar"_s, {}, true,
        u"name preset=3 name=Altar"_s);
    row("name emptied", "POST", u"/presets/3/name"_s, u"name="_s, {}, false,
        u"name preset=3 name="_s);
    row("name left out", "POST", u"/presets/3/name"_s, {}, {}, false,
        u"error 400 missing_field name"_s);
    row("name too long", "POST", u"/presets/3/name"_s, u"name="_s + QString(65, u'a'), {}, false,
        u"error 400 out_of_range name"_s);
    row("name of 64", "POST", u"/presets/3/name"_s, u"name="_s + QString(64, u'a'), {}, false,
        u"name preset=3 name="_s + QString(64, u'a'));
    row("name with a line break", "POST", u"/presets/3/name"_s, {}, R"({"name":"a\nb"})", false,
        u"error 400 out_of_range name"_s);
    row("name a number", "POST", u"/presets/3/name"_s, {}, R"({"name":3})", false,
        u"error 400 bad_request name"_s);
    row("home", "POST", u"/home"_s, {}, {}, false, u"home"_s);
    row("home with a blank body", "POST", u"/home"_s, {}, " \r\n", false, u"home"_s);
    row("home with broken JSON", "POST", u"/home"_s, {}, "{", false, u"error 400 bad_json"_s);
    row("home with an array", "POST", u"/home"_s, {}, "[1]", false, u"error 400 bad_json"_s);
    row("move", "POST", u"/move/left"_s, {}, {}, false, u"move left lease=1000"_s);
    row("move at the top speeds, longest lease", "POST", u"/move/rightdown"_s,
        u"pan=24&tilt=20&lease=10000"_s, {}, false, u"move rightdown pan=24 tilt=20 lease=10000"_s);
    row("move at the lowest speeds, shortest lease", "POST", u"/move/up"_s, {},
        R"({"pan":1,"tilt":1,"lease":100})", false, u"move up pan=1 tilt=1 lease=100"_s);
    row("move with pan alone", "POST", u"/move/up"_s, u"pan=7"_s, {}, false,
        u"move up pan=7 lease=1000"_s);
    row("move stop", "POST", u"/move/stop"_s, {}, {}, false, u"move stop lease=1000"_s);
    row("pan 25", "POST", u"/move/left"_s, u"pan=25"_s, {}, false, u"error 400 out_of_range pan"_s);
    row("pan 0", "POST", u"/move/left"_s, u"pan=0"_s, {}, false, u"error 400 out_of_range pan"_s);
    row("tilt 21", "POST", u"/move/left"_s, {}, R"({"tilt":21})", false,
        u"error 400 out_of_range tilt"_s);
    row("lease 99", "POST", u"/move/left"_s, u"lease=99"_s, {}, false,
        u"error 400 out_of_range lease"_s);
    row("lease 10001", "POST", u"/move/left"_s, u"lease=10001"_s, {}, false,
        u"error 400 out_of_range lease"_s);
    row("a speed with a fraction", "POST", u"/move/left"_s, {}, R"({"pan":5.5})", false,
        u"error 400 bad_request pan"_s);
    row("a speed as a JSON string", "POST", u"/move/left"_s, {}, R"({"pan":"5"})", false,
        u"error 400 bad_request pan"_s);
    row("a field given twice", "POST", u"/move/left"_s, u"pan=5"_s, R"({"pan":5})", false,
        u"error 400 bad_request pan"_s);
    row("a field of another command", "POST", u"/move/left"_s, u"speed=3"_s, {}, false,
        u"error 400 unknown_field speed"_s);
    row("the path's field again in the body", "POST", u"/move/left"_s, {},
        R"({"direction":"right"})", false, u"error 400 bad_request direction"_s);
    row("no such direction", "POST", u"/move/sideways"_s, {}, {}, false,
        u"error 400 out_of_range direction"_s);
    row("zoom", "POST", u"/zoom/in"_s, u"speed=7"_s, {}, false, u"zoom in speed=7 lease=1000"_s);
    row("zoom speed 8", "POST", u"/zoom/out"_s, u"speed=8"_s, {}, false,
        u"error 400 out_of_range speed"_s);
    row("zoom takes no pan", "POST", u"/zoom/out"_s, u"pan=3"_s, {}, false,
        u"error 400 unknown_field pan"_s);
    row("zoom's words only", "POST", u"/zoom/near"_s, {}, {}, false,
        u"error 400 out_of_range direction"_s);
    row("focus", "POST", u"/focus/far"_s, u"speed=0&lease=2500"_s, {}, false,
        u"focus far speed=0 lease=2500"_s);
    row("focus stop", "POST", u"/focus/stop"_s, {}, {}, false, u"focus stop lease=1000"_s);
    row("stop", "POST", u"/stop"_s, {}, {}, false, u"stop"_s);
    row("fast on", "POST", u"/fast/on"_s, {}, {}, false, u"fast on"_s);
    row("fast off", "GET", u"/fast/off"_s, {}, {}, true, u"fast off"_s);
    row("fast maybe", "POST", u"/fast/maybe"_s, {}, {}, false, u"error 400 bad_request fast"_s);
    row("no such path", "GET", u"/nothing"_s, {}, {}, false, u"error 404 not_found"_s);
    row("the prefix alone", "GET", u"/"_s, {}, {}, false, u"error 404 not_found"_s);
    row("an empty path", "GET", QString(), {}, {}, false, u"error 404 not_found"_s);
    row("a trailing slash", "GET", u"/state/"_s, {}, {}, false, u"error 404 not_found"_s);
    row("a doubled slash", "GET", u"//state"_s, {}, {}, false, u"error 404 not_found"_s);
    row("a segment too many", "POST", u"/cameras/2/select/now"_s, {}, {}, false,
        u"error 404 not_found"_s);
    row("case counts", "GET", u"/State"_s, {}, {}, false, u"error 404 not_found"_s);
}

void TestRemoteCommands::requests() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(bool, tokenInQuery);
    QFETCH(QString, expected);
    QCOMPARE(Described(ParseRemoteCall(Request(method, path, query, body, tokenInQuery))),
             expected);
}

void TestRemoteCommands::messages_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QJsonValue>("id");
    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("move")
        << QByteArray(R"({"id":1,"command":"move","direction":"up","pan":3,"tilt":2,"lease":500})")
        << u"move up pan=3 tilt=2 lease=500"_s << QJsonValue(1);
    QTest::newRow("select, no id")
        << QByteArray(R"({"command":"select","camera":3})") << u"select camera=3"_s << none;
    QTest::newRow("fast by a flag") << QByteArray(R"({"id":"f","command":"fast","fast":true})")
                                    << u"fast on"_s << QJsonValue(u"f"_s);
    QTest::newRow("fast by a word") << QByteArray(R"({"command":"fast","fast":"on"})")
                                    << u"error 400 bad_request fast"_s << none;
    QTest::newRow("unknown command")
        << QByteArray(R"({"id":"a","command":"nope"})") << u"error 400 unknown_command command"_s
        << QJsonValue(u"a"_s);
    QTest::newRow("a command's name is its own")
        << QByteArray(R"({"command":"/state"})") << u"error 400 unknown_command command"_s << none;
    QTest::newRow("an id that is no number or string")
        << QByteArray(R"({"id":[1],"command":"home"})") << u"error 400 bad_request id"_s << none;
    QTest::newRow("no command") << QByteArray(R"({"id":2})") << u"error 400 missing_field command"_s
                                << QJsonValue(2);
    QTest::newRow("a command that is no string")
        << QByteArray(R"({"command":5})") << u"error 400 bad_request command"_s << none;
    QTest::newRow("no camera") << QByteArray(R"({"command":"select"})")
                               << u"error 400 missing_field camera"_s << none;
    QTest::newRow("no direction") << QByteArray(R"({"command":"zoom","speed":2})")
                                  << u"error 400 missing_field direction"_s << none;
    QTest::newRow("a huge preset") << QByteArray(R"({"command":"recall","preset":1e300})")
                                   << u"error 400 out_of_range preset"_s << none;
    QTest::newRow("a negative preset") << QByteArray(R"({"command":"recall","preset":-1})")
                                       << u"error 400 out_of_range preset"_s << none;
    QTest::newRow("preset 95") << QByteArray(R"({"command":"store","preset":95})")
                               << u"error 400 out_of_range preset"_s << none;
    QTest::newRow("a field the command does not take")
        << QByteArray(R"({"command":"state","extra":1})") << u"error 400 unknown_field extra"_s
        << none;
    QTest::newRow("an array") << QByteArray("[]") << u"error 400 bad_json"_s << none;
    QTest::newRow("nothing") << QByteArray() << u"error 400 bad_json"_s << none;
    QTest::newRow("cut short") << QByteArray(R"({"command":"ho)") << u"error 400 bad_json"_s
                               << none;
    QTest::newRow("zoom at its speeds")
        << QByteArray(R"({"command":"zoom","direction":"out","speed":0,"lease":10000})")
        << u"zoom out speed=0 lease=10000"_s << none;
}

void TestRemoteCommands::messages() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QFETCH(QJsonValue, id);
    const TParsedCall parsed = ParseRemoteCall(Message(text));
    QCOMPARE(Described(parsed), expected);
    QCOMPARE(parsed.Id, id);
}

// Every command of the table, reached by its path and by its name with the
// same fields, is the same command.
void TestRemoteCommands::bothDoorsAgree() {
    QCOMPARE(RemoteCommands.size(), size_t(TRemoteVerb::Fast) + 1);
    for (size_t i = 0; i < RemoteCommands.size(); ++i) {
        const TRemoteCommandForm &form = RemoteCommands[i];
        QCOMPARE(size_t(form.Verb), i);
        const auto takes = [&form](TRemoteField field) {
            return (form.Fields & (1u << unsigned(field))) != 0;
        };
        QString path = QString::fromLatin1(form.Path);
        QJsonObject message{{u"command"_s, QString::fromLatin1(form.Name)}};
        path.replace(u"{camera}"_s, u"2"_s).replace(u"{preset}"_s, u"12"_s);
        path.replace(u"{fast}"_s, u"on"_s);
        if (takes(TRemoteField::Camera))
            message.insert(u"camera"_s, 2);
        if (takes(TRemoteField::Preset))
            message.insert(u"preset"_s, 12);
        if (takes(TRemoteField::Fast))
            message.insert(u"fast"_s, true);
        const QString direction = form.Verb == TRemoteVerb::Zoom    ? u"out"_s
                                  : form.Verb == TRemoteVerb::Focus ? u"near"_s
                                                                    : u"leftdown"_s;
        if (path.contains(u"{direction}"_s)) {
            path.replace(u"{direction}"_s, direction);
            message.insert(u"direction"_s, direction);
        }
        QString query;
        if (form.Verb == TRemoteVerb::Name) {
            query = u"name=Pulpit"_s;
            message.insert(u"name"_s, u"Pulpit"_s);
        }
        const QByteArray method = form.Action ? "POST" : "GET";
        const TParsedCall byPath = ParseRemoteCall(Request(method, path, query));
        const TParsedCall byName =
            ParseRemoteCall(Message(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        QVERIFY2(std::holds_alternative<TRemoteCommand>(byPath.Result), qPrintable(path));
        QCOMPARE(Described(byName), Described(byPath));
        QCOMPARE(std::get<TRemoteCommand>(byPath.Result).Verb, form.Verb);
    }
}

void TestRemoteCommands::answers() {
    const TRemoteError error{400, u"out_of_range"_s, u"pan"_s, u"The field pan must be 1–24."_s};
    const TRemoteAnswer request =
        RemoteErrorAnswer(Request("POST", u"/move/left"_s), QJsonValue(), error);
    QCOMPARE(request.Status, 400);
    QCOMPARE(QJsonDocument::fromJson(request.Json).object(),
             (QJsonObject{{u"error"_s, u"out_of_range"_s},
                          {u"field"_s, u"pan"_s},
                          {u"message"_s, u"The field pan must be 1–24."_s}}));
    // A message's answer carries its id, null without one, and its status.
    const TRemoteAnswer message = RemoteErrorAnswer(Message("{}"), QJsonValue(7), error);
    const QJsonObject object = QJsonDocument::fromJson(message.Json).object();
    QCOMPARE(object.value(u"id"_s), QJsonValue(7));
    QCOMPARE(object.value(u"status"_s), QJsonValue(400));
    QCOMPARE(object.value(u"error"_s), QJsonValue(u"out_of_range"_s));
    const TRemoteAnswer ok = RemoteAnswer(Message("{}"), QJsonValue(), 200, {{u"ok"_s, true}});
    QCOMPARE(QJsonDocument::fromJson(ok.Json).object(),
             (QJsonObject{{u"ok"_s, true}, {u"id"_s, QJsonValue::Null}, {u"status"_s, 200}}));
}

QTEST_APPLESS_MAIN(TestRemoteCommands)
#include "tst_remotecommands.moc"
