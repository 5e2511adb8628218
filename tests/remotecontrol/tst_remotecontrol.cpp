#include "fakecamera.h"
#include "fleet.h"
#include "remotecontrol.h"
#include "station.h"
#include "stickcontrol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray LinkQuestion = "/cgi-bin/param.cgi?get_device_conf"_ba;
// Long enough for a command that was queued to reach its camera on a loaded machine.
constexpr auto Arrival = 5000ms;
// What may follow a command that should not come: looked for this long.
constexpr auto Settle = 300ms;
// What a loaded machine may add to a lease before a test calls the stop late.
constexpr auto Slack = 1500ms;
const THeldInput Mouse{THeldInput::Mouse, quint32(Qt::LeftButton)};

// What the camera was told, as the words after "ptzcmd&": "left&3&2", "ptzstop&3&2".
QStringList Told(const TFakeCamera &camera, QList<std::chrono::steady_clock::time_point> *at = {}) {
    QStringList told;
    const QList<TFakeRequest> requests = camera.requests();
    for (const TFakeRequest &request : requests) {
        if (request.target() == LinkQuestion)
            continue;
        const QByteArray target = request.target();
        const qsizetype words = target.indexOf("ptzcmd&");
        told.append(QString::fromUtf8(words < 0 ? target : target.mid(words + 7)));
        if (at)
            at->append(request.arrival);
    }
    return told;
}

TCameraConfig ConfigFor(const QString &host) {
    TCameraConfig config;
    config.Host = host;
    return config;
}

std::unique_ptr<TCameraFleet> MakeFleet(const QStringList &hosts) {
    std::vector<std::unique_ptr<TStation>> stations;
    for (int i = 0; i < hosts.size(); ++i)
        stations.push_back(std::make_unique<TStation>(i + 1, ConfigFor(hosts[i])));
    return std::make_unique<TCameraFleet>(std::move(stations), 0, [] { return false; });
}

TRemoteCall Message(quint64 session, const QByteArray &text) {
    TRemoteCall call;
    call.Kind = TRemoteCall::Message;
    call.Session = session;
    call.Body = text;
    return call;
}

// "POST /move/left?lease=300": the query's pairs as the server hands them on.
TRemoteCall Request(const QString &line) {
    TRemoteCall call;
    call.Kind = TRemoteCall::Request;
    call.Session = 1000 + quint64(line.size()); // each request is a connection of its own
    const QStringList words = line.split(u' ');
    call.Method = words.at(0).toLatin1();
    const QStringList pathAndQuery = words.at(1).split(u'?');
    call.Path = pathAndQuery.at(0);
    if (pathAndQuery.size() > 1)
        for (const QString &pair : pathAndQuery.at(1).split(u'&'))
            call.Query.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    return call;
}

QJsonObject Json(const TRemoteAnswer &answer) {
    return QJsonDocument::fromJson(answer.Json).object();
}

// The two cameras, the fleet over them and the control, with what it broadcast.
struct TRig {
    TFakeCamera Cameras[2];
    std::unique_ptr<TCameraFleet> Fleet = MakeFleet({Cameras[0].host(), Cameras[1].host()});
    std::unique_ptr<TRemoteControl> Control = std::make_unique<TRemoteControl>(*Fleet);
    QStringList Events;

    TRig() {
        Control->SetBroadcast(
            [this](const QByteArray &json) { Events.append(QString::fromUtf8(json)); });
    }
    ~TRig() {
        // As the window does: the control first, then the fleet's close.
        Control.reset();
        Fleet->Shutdown(std::chrono::steady_clock::now());
    }
};

} // namespace

// The control API's commands carried out on cameras: what each camera is
// told, when a held move's stop comes, and what the surfaces hear.
class TestRemoteControl : public QObject {
    Q_OBJECT

private slots:
    void heldMoves_data();
    void heldMoves();
    void commands_data();
    void commands();
    void eventsInOrder();
    void namesAPreset();
    void droppedControlStopsItsMoves();
};

void TestRemoteControl::heldMoves_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("first");  // what camera 1 is told, in order
    QTest::addColumn<QStringList>("second"); // camera 2
    QTest::addColumn<int>("lastAfterMs");    // camera 1's last command after its first; -1: any
    const QString left = u"left&3&2"_s;
    const QString stop = u"ptzstop&3&2"_s;
    QTest::newRow("the lease runs out")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":300}"_s}
        << QStringList{left, stop} << QStringList() << 300;
    QTest::newRow("renewed twice, then it runs out")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":400}"_s,
                       u"wait 250"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":400}"_s,
                       u"wait 250"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":400}"_s}
        << QStringList{left, stop} << QStringList() << 900;
    QTest::newRow("the default lease is a second")
        << QStringList{u"http POST /move/left"_s} << QStringList{left, stop} << QStringList()
        << 1000;
    QTest::newRow("two sessions in one group: the older goes first, one stop")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":300}"_s,
                       u"ws2 {\"command\":\"move\",\"direction\":\"up\",\"lease\":900}"_s}
        << QStringList{left, u"leftup&3&2"_s, u"up&3&2"_s, stop} << QStringList() << 900;
    QTest::newRow("two sessions ending together: no direction in between")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":5000}"_s,
                       u"ws1 {\"command\":\"zoom\",\"direction\":\"in\",\"lease\":5000}"_s,
                       u"close ws1"_s}
        << QStringList{left, u"zoomin&2"_s, stop, u"zoomstop&2"_s} << QStringList() << -1;
    QTest::newRow("closed mid-move: one stop a group, and a later lease changes nothing")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":400}"_s,
                       u"ws2 {\"command\":\"focus\",\"direction\":\"far\",\"lease\":5000}"_s,
                       u"close ws2"_s}
        << QStringList{left, u"focusout&2"_s, u"focusstop&2"_s, stop} << QStringList() << 400;
    QTest::newRow("a stop by HTTP ends the HTTP hold")
        << QStringList{u"http POST /move/left?lease=5000"_s, u"http POST /move/stop"_s}
        << QStringList{left, stop} << QStringList() << -1;
    QTest::newRow("a stop with nothing held tells nothing")
        << QStringList{u"http POST /stop"_s, u"http POST /zoom/stop"_s} << QStringList()
        << QStringList() << -1;
    QTest::newRow("another session's stop leaves this one's hold")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":500}"_s,
                       u"ws2 {\"command\":\"stop\"}"_s, u"close ws2"_s}
        << QStringList{left, stop} << QStringList() << 500;
    QTest::newRow("a new speed is a new press, the same one renews")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"pan\":5,\"tilt\":4}"_s,
                       u"wait 200"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"pan\":5,\"tilt\":4}"_s,
                       u"wait 200"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"pan\":9}"_s,
                       u"wait 200"_s,
                       u"close ws1"_s}
        << QStringList{u"left&5&4"_s, u"left&9&2"_s, stop} << QStringList() << -1;
    QTest::newRow("zoom and focus at their own speeds")
        << QStringList{u"ws1 {\"command\":\"zoom\",\"direction\":\"out\",\"speed\":7}"_s,
                       u"ws1 {\"command\":\"focus\",\"direction\":\"near\",\"speed\":1}"_s,
                       u"wait 300"_s, u"close ws1"_s}
        << QStringList{u"zoomout&7"_s, u"focusin&1"_s, u"zoomstop&2"_s, u"focusstop&2"_s}
        << QStringList() << -1;
    QTest::newRow("a switch stops it; renewing it moves the new camera not")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":500}"_s,
                       u"ws1 {\"command\":\"select\",\"camera\":2}"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":500}"_s,
                       u"wait 300"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":500}"_s,
                       u"wait 700"_s}
        << QStringList{left, stop} << QStringList() << -1;
    QTest::newRow("after a switch, once it lapsed, a move moves the new camera")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":200}"_s,
                       u"select 2"_s, u"wait 400"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"up\",\"lease\":200}"_s}
        << QStringList{left, stop} << QStringList{u"up&3&2"_s, stop} << -1;
    QTest::newRow("after a switch another direction is a new press")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":5000}"_s,
                       u"select 2"_s,
                       u"ws1 {\"command\":\"move\",\"direction\":\"right\",\"lease\":5000}"_s,
                       u"close ws1"_s}
        << QStringList{left, stop} << QStringList{u"right&3&2"_s, stop} << -1;
    QTest::newRow("the stick moves after: the newest wins, the lease's end stops")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":400}"_s,
                       u"wait 100"_s, u"stick right 8 4"_s}
        << QStringList{left, u"right&8&4"_s, stop} << QStringList() << 400;
    QTest::newRow("the pad pressed and let go of while held")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":600}"_s,
                       u"pad up"_s, u"pad release"_s}
        << QStringList{left, u"leftup&3&2"_s, left, stop} << QStringList() << 600;
    QTest::newRow("the window's inputs let go of, the API's hold goes on")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"lease\":600}"_s,
                       u"pad up"_s, u"window inputs gone"_s}
        << QStringList{left, u"leftup&3&2"_s, left, stop} << QStringList() << 600;
    QTest::newRow("a refused move tells nothing and holds nothing")
        << QStringList{u"ws1 {\"command\":\"move\",\"direction\":\"left\",\"pan\":25}"_s,
                       u"http GET /move/left"_s, u"close ws1"_s}
        << QStringList() << QStringList() << -1;
}

void TestRemoteControl::heldMoves() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, lastAfterMs);
    TRig rig;
    for (const QString &step : steps) {
        const QString kind = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        if (kind.startsWith(u"ws"_s)) {
            rig.Control->Handle(Message(kind.mid(2).toULongLong(), rest.toUtf8()));
        } else if (kind == u"http"_s) {
            rig.Control->Handle(Request(rest));
        } else if (kind == u"close"_s) {
            TRemoteCall closed;
            closed.Kind = TRemoteCall::Closed;
            closed.Session = rest.mid(2).toULongLong();
            QCOMPARE(rig.Control->Handle(closed).Json, QByteArray());
        } else if (kind == u"wait"_s) {
            QTest::qWait(rest.toInt());
        } else if (kind == u"select"_s) {
            rig.Fleet->Select(rest.toInt() - 1);
        } else if (step == u"pad up"_s) {
            rig.Fleet->Steering().Press(Mouse, PanTiltUp);
        } else if (step == u"pad release"_s) {
            rig.Fleet->Steering().Release(Mouse);
        } else if (step == u"window inputs gone"_s) {
            rig.Fleet->Steering().ReleaseWindowInputs();
        } else if (kind == u"stick"_s) {
            TStickCommands commands;
            commands.Stick = TPanTiltMove{PanTiltRight, step.section(u' ', 2, 2).toInt(),
                                          step.section(u' ', 3, 3).toInt()};
            SendStickCommands(rig.Fleet->Selected().Camera(), commands);
        } else {
            QFAIL(qPrintable(u"No such step: "_s + step));
        }
    }
    for (int i = 0; i < 2; ++i) {
        const QStringList &expected = i == 0 ? first : second;
        QVERIFY(QTest::qWaitFor([&] { return Told(rig.Cameras[i]).size() >= expected.size(); },
                                int(Arrival.count())));
    }
    QTest::qWait(int(Settle.count()));
    QList<std::chrono::steady_clock::time_point> at;
    QCOMPARE(Told(rig.Cameras[0], &at), first);
    QCOMPARE(Told(rig.Cameras[1]), second);
    if (lastAfterMs >= 0) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(at.last() - at.first());
        QVERIFY2(took >= std::chrono::milliseconds(lastAfterMs) - 50ms,
                 qPrintable(QString::number(took.count())));
        QVERIFY2(took <= std::chrono::milliseconds(lastAfterMs) + Slack,
                 qPrintable(QString::number(took.count())));
    }
}

void TestRemoteControl::commands_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("selected"); // afterwards, from 1
    // Camera 1 shows presets 0 to 9 but 4, and 20 of the more presets.
    QTest::newRow("recall") << u"POST /presets/3/recall"_s << 200 << QString()
                            << QStringList{u"poscall&3"_s} << QStringList() << 1;
    QTest::newRow("recall a more preset with a button")
        << u"POST /presets/20/recall"_s << 200 << QString() << QStringList{u"poscall&20"_s}
        << QStringList() << 1;
    QTest::newRow("recall one without a button")
        << u"POST /presets/4/recall"_s << 409 << u"not_shown"_s << QStringList() << QStringList()
        << 1;
    QTest::newRow("recall a more preset without one")
        << u"POST /presets/21/recall"_s << 409 << u"not_shown"_s << QStringList() << QStringList()
        << 1;
    QTest::newRow("recall 95") << u"POST /presets/95/recall"_s << 400 << u"out_of_range"_s
                               << QStringList() << QStringList() << 1;
    QTest::newRow("store") << u"POST /presets/2/store"_s << 200 << QString()
                           << QStringList{u"posset&2"_s} << QStringList() << 1;
    QTest::newRow("store one without a button")
        << u"POST /presets/4/store"_s << 409 << u"not_shown"_s << QStringList() << QStringList()
        << 1;
    QTest::newRow("home") << u"POST /home"_s << 200 << QString() << QStringList{u"home"_s}
                          << QStringList() << 1;
    QTest::newRow("select") << u"POST /cameras/2/select"_s << 200 << QString() << QStringList()
                            << QStringList() << 2;
    QTest::newRow("select past the cameras there are")
        << u"POST /cameras/3/select"_s << 400 << u"out_of_range"_s << QStringList() << QStringList()
        << 1;
    QTest::newRow("an action by GET without the token in the query")
        << u"GET /home"_s << 405 << u"method_not_allowed"_s << QStringList() << QStringList() << 1;
    QTest::newRow("fast, then a move at its speeds")
        << u"POST /fast/on"_s << 200 << QString()
        << QStringList{u"left&12&10"_s, u"ptzstop&12&10"_s} << QStringList() << 1;
}

void TestRemoteControl::commands() {
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, selected);
    TRig rig;
    TCameraConfig config = rig.Fleet->Station(0).Config();
    config.Presets[4].Enabled = false;
    config.MorePresets[20] = {u"Altar"_s, true};
    config.MorePresets[21] = {u"Door"_s, false};
    rig.Fleet->Reconcile({{config, {}, false, 0}, {rig.Fleet->Station(1).Config(), {}, false, 1}});
    QList<std::pair<const TStation *, int>> recalled;
    connect(rig.Control.get(), &TRemoteControl::PresetRecalled, this,
            [&recalled](const TStation *station, int preset) {
                recalled.append({station, preset});
            });
    const TRemoteAnswer answer = rig.Control->Handle(Request(call));
    QCOMPARE(answer.Status, status);
    QCOMPARE(Json(answer).value(u"error"_s).toString(), error);
    if (call.endsWith(u"recall"_s) && status == 200)
        QCOMPARE(recalled, (QList<std::pair<const TStation *, int>>{
                               {&rig.Fleet->Station(0), call.section(u'/', 2, 2).toInt()}}));
    else
        QCOMPARE(recalled.size(), 0);
    if (call.contains(u"fast"_s)) {
        QVERIFY(rig.Fleet->Fast());
        rig.Control->Handle(Message(1, R"({"command":"move","direction":"left"})"));
        rig.Control->Handle(Message(1, R"({"command":"move","direction":"stop"})"));
    }
    QCOMPARE(rig.Fleet->SelectedIndex() + 1, selected);
    for (int i = 0; i < 2; ++i) {
        const QStringList &expected = i == 0 ? first : second;
        QVERIFY(QTest::qWaitFor([&] { return Told(rig.Cameras[i]).size() >= expected.size(); },
                                int(Arrival.count())));
    }
    QTest::qWait(int(Settle.count()));
    QCOMPARE(Told(rig.Cameras[0]), first);
    QCOMPARE(Told(rig.Cameras[1]), second);
}

void TestRemoteControl::eventsInOrder() {
    TRig rig;
    const QJsonObject cameras = Json(rig.Control->Handle(Request(u"GET /cameras"_s)));
    QCOMPARE(cameras.value(u"cameras"_s).toArray().size(), 2);
    QCOMPARE(cameras.value(u"cameras"_s).toArray().at(0).toObject(),
             (QJsonObject{{u"number"_s, 1},
                          {u"name"_s, rig.Fleet->Station(0).DisplayName()},
                          {u"selected"_s, true},
                          {u"link"_s, u"untried"_s},
                          {u"tally"_s, QJsonValue::Null}}));
    const QJsonObject answer =
        Json(rig.Control->Handle(Message(1, R"({"id":5,"command":"select","camera":2})")));
    QCOMPARE(answer, (QJsonObject{{u"ok"_s, true}, {u"id"_s, 5}, {u"status"_s, 200}}));
    // The window's own inputs are heard as well.
    rig.Fleet->RecallPreset(1);
    rig.Control->Handle(Request(u"POST /fast/on"_s));
    rig.Control->Handle(Request(u"POST /fast/on"_s)); // already on: no news
    rig.Fleet->Select(0);
    const QJsonObject state = Json(rig.Control->Handle(Request(u"GET /state"_s)));
    QCOMPARE(state.value(u"selected"_s), QJsonValue(1));
    QCOMPARE(state.value(u"fast"_s), QJsonValue(true));
    QCOMPARE(state.value(u"presets"_s).toArray().size(), 10);
    QCOMPARE(state.value(u"presets"_s).toArray().at(3).toObject(),
             (QJsonObject{{u"preset"_s, 3}, {u"name"_s, rig.Fleet->Station(0).PresetName(3)}}));
    // Camera 2's link turns green once it has answered the recall: news of the loop's next turn.
    QVERIFY(QTest::qWaitFor([&] { return rig.Events.size() >= 5; }, int(Arrival.count())));
    QCOMPARE(rig.Events, (QStringList{
                             u"{\"camera\":2,\"event\":\"selected\"}"_s,
                             u"{\"camera\":2,\"event\":\"preset_recalled\",\"preset\":1}"_s,
                             u"{\"event\":\"fast\",\"fast\":true}"_s,
                             u"{\"camera\":1,\"event\":\"selected\"}"_s,
                             u"{\"camera\":2,\"event\":\"link\",\"link\":\"answering\"}"_s,
                         }));
    // The camera's answer to a store is news of its own, once it came.
    rig.Events.clear();
    rig.Control->Handle(Request(u"POST /presets/2/store"_s));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return rig.Events.contains(
                u"{\"camera\":1,\"event\":\"preset_stored\",\"preset\":2}"_s);
        },
        int(Arrival.count())));
}

void TestRemoteControl::namesAPreset() {
    TRig rig;
    QList<std::pair<int, TCameraConfig>> named;
    bool writes = true;
    rig.Control->SetPresetNamer([&](int index, const TCameraConfig &config) {
        named.append({index, config});
        return writes;
    });
    rig.Fleet->Select(1);
    QCOMPARE(rig.Control->Handle(Request(u"POST /presets/3/name?name=Pulpit"_s)).Status, 200);
    QCOMPARE(named.size(), 1);
    QCOMPARE(named.at(0).first, 1);
    QCOMPARE(named.at(0).second.Presets.at(3).Name, u"Pulpit"_s);
    // Emptied: the default name again.
    QCOMPARE(rig.Control->Handle(Request(u"POST /presets/3/name?name="_s)).Status, 200);
    QVERIFY(named.at(1).second.Presets.at(3).Name.isNull());
    QCOMPARE(rig.Control->Handle(Request(u"POST /presets/30/name?name=x"_s)).Status, 409);
    writes = false;
    const TRemoteAnswer failed = rig.Control->Handle(Request(u"POST /presets/3/name?name=y"_s));
    QCOMPARE(failed.Status, 500);
    QCOMPARE(Json(failed).value(u"error"_s), QJsonValue(u"not_written"_s));
    QCOMPARE(named.size(), 3);
}

void TestRemoteControl::droppedControlStopsItsMoves() {
    TRig rig;
    rig.Control->Handle(Message(1, R"({"command":"move","direction":"down","lease":10000})"));
    rig.Control->Handle(Request(u"POST /zoom/in?lease=10000"_s));
    QVERIFY(
        QTest::qWaitFor([&] { return Told(rig.Cameras[0]).size() >= 2; }, int(Arrival.count())));
    // Turned off in the settings: what it held stops now, not at the lease's end.
    rig.Control.reset();
    QVERIFY(QTest::qWaitFor([&] { return Told(rig.Cameras[0]).size() >= 4; }, 900));
    QTest::qWait(int(Settle.count()));
    QCOMPARE(Told(rig.Cameras[0]),
             (QStringList{u"down&3&2"_s, u"zoomin&2"_s, u"ptzstop&3&2"_s, u"zoomstop&2"_s}));
}

QTEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
