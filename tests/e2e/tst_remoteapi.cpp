// The real program driven through its control API, as a Stream Deck-style
// surface would: curl for HTTP, python3-websockets for the WebSocket, three
// simulator processes as the cameras, the token in a keyring of the test's
// own, the program on an X server of the test's own.

#include "privatebus.h"
#include "testclient.h"
#include "x11testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const int FirstDisplay = 140;
const int LastDisplay = 179;
const int StartMs = 30000; // a ThreadSanitizer build starts slowly
const QByteArray Token = "e2eTokenForTheControlApi_0123456789abcdefgh"; // 43 characters
// What a request, its command and the simulator's answer may take on a loaded machine.
const int RoundMs = 500;

class TSimulator {
public:
    TSimulator()
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   {u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s})
        , FPort(FProcess.waitListening()) {}

    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(FPort); }
    bool Listening() const { return FPort != 0; }
    QJsonObject State() const { return camsim::test::simState(FPort); }
    bool Moving() const { return State().value(u"moving"_s).toBool(); }
    QString LastCommand() const { return State().value(u"lastCommand"_s).toString(); }
    int Requests() const { return State().value(u"requests"_s).toInt(); }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

template <typename Condition> bool Within(int limitMs, Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

bool EndsStopped(const TSimulator &simulator) {
    if (!Within(5000, [&] { return !simulator.State().isEmpty() && !simulator.Moving(); }))
        return false;
    QTest::qWait(300);
    return !simulator.Moving();
}

// A port that was free a moment ago; the API's range starts at 1024.
quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct TApiReply {
    int Status = 0;
    QJsonObject Json;
};

// One WebSocket client process: lines in, messages out.
class TSurface {
public:
    TSurface(quint16 port, const QByteArray &token) {
        FProcess.setProgram(QStringLiteral(TELLVANE_PYTHON));
        FProcess.setArguments({QStringLiteral(TELLVANE_REMOTE_CLIENT),
                               u"ws://127.0.0.1:"_s + QString::number(port) + u"/api/v1/ws"_s,
                               QString::fromLatin1(token)});
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start();
        FOpen = FProcess.waitForStarted(5000) &&
                Within(10000,
                       [this] {
                           Read();
                           return FLines.contains(u"open"_s) ||
                                  FProcess.state() == QProcess::NotRunning;
                       }) &&
                FLines.contains(u"open"_s);
    }
    ~TSurface() { Kill(); }
    bool Open() const { return FOpen; }
    void Send(const QByteArray &message) {
        FProcess.write(message + '\n');
        FProcess.waitForBytesWritten(1000);
    }
    // SIGKILL: the socket ends without a close frame.
    void Kill() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    // Every message so far, as JSON.
    QList<QJsonObject> Messages() {
        Read();
        QList<QJsonObject> messages;
        for (const QString &line : std::as_const(FLines))
            if (line.startsWith(u'{'))
                messages.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return messages;
    }
    // The events of these kinds, in order.
    QStringList Events(const QStringList &kinds) {
        QStringList events;
        for (const QJsonObject &message : Messages())
            if (kinds.contains(message.value(u"event"_s).toString()))
                events.append(
                    QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return events;
    }
    std::optional<QJsonObject> Answer(int id) {
        for (const QJsonObject &message : Messages())
            if (message.value(u"id"_s) == QJsonValue(id))
                return message;
        return std::nullopt;
    }

private:
    void Read() {
        while (FProcess.waitForReadyRead(0) || FProcess.canReadLine())
            while (FProcess.canReadLine())
                FLines.append(QString::fromUtf8(FProcess.readLine()).trimmed());
    }
    QProcess FProcess;
    QStringList FLines;
    bool FOpen = false;
};

} // namespace

class TestRemoteApi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsAndSelects();
    void heldLeaseRunsOut();
    void renewedThenKilledStopsOnce();
    void presetsAndTheirEvents();
    void streamDeckDrivesThreeCameras();
    void refusedReachNoCamera_data();
    void refusedReachNoCamera();

private:
    TApiReply Curl(const QString &method, const QString &path, const QStringList &more = {},
                   bool withToken = true);
    QString Url(const QString &path) const;

    QTemporaryDir FHome;
    std::unique_ptr<TXvfb> FDisplay;
    std::unique_ptr<TPrivateBus> FBus;
    std::unique_ptr<TSecretService> FSecrets;
    std::array<std::unique_ptr<TSimulator>, 3> FSimulators;
    std::unique_ptr<TGroupProcess> FTellvane;
    quint16 FPort = 0;
};

void TestRemoteApi::initTestCase() {
    QVERIFY(FHome.isValid());
    if (QStringLiteral(TELLVANE_DBUS_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_GNOME_KEYRING_DAEMON).isEmpty())
        QSKIP("no dbus-daemon or gnome-keyring-daemon");
    FDisplay = std::make_unique<TXvfb>(FirstDisplay, LastDisplay);
    if (FDisplay->Display().isEmpty())
        QSKIP("no Xvfb could be started on displays :140 to :179");
    FBus = std::make_unique<TPrivateBus>(FHome.path() + u"/bus"_s);
    QVERIFY(!FBus->Address().isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, FBus->Address());
    environment.insert(u"HOME"_s, FHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, FHome.path() + u"/config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, FHome.path() + u"/cache"_s);
    environment.insert(u"XDG_DATA_HOME"_s, FHome.path() + u"/data"_s);
    FSecrets = std::make_unique<TSecretService>(environment);
    QVERIFY(FSecrets->Ready());
    // The token as an earlier run kept it.
    QProcess store;
    store.setProcessEnvironment(environment);
    store.start(QStringLiteral(TELLVANE_TOKEN_PROBE),
                {u"store"_s, u"10000"_s, QString::fromLatin1(Token)});
    QVERIFY(store.waitForFinished(15000));
    QCOMPARE(store.exitCode(), 0);

    for (auto &simulator : FSimulators) {
        simulator = std::make_unique<TSimulator>();
        QVERIFY(simulator->Listening());
    }
    FPort = FreePort();
    QVERIFY(FPort >= 1024);
    QVERIFY(QDir(FHome.path()).mkpath(u"config/Tellvane"_s));
    QFile config(FHome.path() + u"/config/Tellvane/config.ini"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[camera]\nhost=" + FSimulators[0]->Host() +
                 "\n[camera2]\nname=Pulpit\nhost=" + FSimulators[1]->Host() +
                 "\n[camera3]\nname=Choir\nhost=" + FSimulators[2]->Host() +
                 "\n[controller]\nenabled=0\n[ui]\nlanguage=en\n" +
                 "[remote]\naccess=local\nport=" + QByteArray::number(FPort) + '\n');
    config.close();

    environment.insert(u"DISPLAY"_s, FDisplay->Display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Qt's X connection reads events on a thread of its own, in an uninstrumented library.
    environment.insert(u"TSAN_OPTIONS"_s, environment.value(u"TSAN_OPTIONS"_s) +
                                              u" ignore_noninstrumented_modules=1"_s);
    FTellvane = std::make_unique<TGroupProcess>();
    FTellvane->Process().setProcessChannelMode(QProcess::ForwardedChannels);
    QVERIFY(FTellvane->Start(QStringLiteral(TELLVANE_PATH), {}, environment));
    // Listening once the window is up and the keyring has given the token.
    QVERIFY2(Within(StartMs, [&] { return Curl(u"GET"_s, u"/state"_s).Status == 200; }),
             "the control API never answered");
}

void TestRemoteApi::cleanupTestCase() {
    if (FTellvane) {
        ::kill(pid_t(FTellvane->Process().processId()), SIGTERM);
        QVERIFY(FTellvane->Process().waitForFinished(10000));
        QCOMPARE(FTellvane->Process().exitCode(), 0);
    }
    FTellvane.reset();
    FSecrets.reset();
    FBus.reset();
}

QString TestRemoteApi::Url(const QString &path) const {
    return u"http://127.0.0.1:"_s + QString::number(FPort) + u"/api/v1"_s + path;
}

TApiReply TestRemoteApi::Curl(const QString &method, const QString &path, const QStringList &more,
                              bool withToken) {
    QProcess curl;
    QStringList arguments{u"--silent"_s,    u"--noproxy"_s,      u"*"_s,  u"--max-time"_s, u"5"_s,
                          u"--write-out"_s, u"\n%{http_code}"_s, u"-X"_s, method};
    if (withToken)
        arguments << u"-H"_s << u"Authorization: Bearer "_s + QString::fromLatin1(Token);
    curl.start(u"curl"_s, arguments + more + QStringList{Url(path)});
    if (!curl.waitForFinished(10000))
        return {};
    const QByteArray output = curl.readAllStandardOutput();
    const qsizetype split = output.lastIndexOf('\n');
    return {output.mid(split + 1).toInt(), QJsonDocument::fromJson(output.first(split)).object()};
}

void TestRemoteApi::listsAndSelects() {
    const TApiReply cameras = Curl(u"GET"_s, u"/cameras"_s);
    QCOMPARE(cameras.Status, 200);
    const QJsonArray list = cameras.Json.value(u"cameras"_s).toArray();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1).toObject().value(u"name"_s), QJsonValue(u"Pulpit"_s));
    QCOMPARE(list.at(0).toObject().value(u"selected"_s), QJsonValue(true));
    QCOMPARE(list.at(2).toObject().value(u"tally"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(Curl(u"POST"_s, u"/cameras/2/select"_s).Status, 200);
    QCOMPARE(Curl(u"GET"_s, u"/state"_s).Json.value(u"selected"_s), QJsonValue(2));
    // Selecting sends nothing by itself.
    for (const auto &simulator : FSimulators)
        QCOMPARE(simulator->LastCommand(), QString());
}

void TestRemoteApi::heldLeaseRunsOut() {
    TSurface surface(FPort, Token);
    QVERIFY(surface.Open());
    surface.Send(R"({"id":1,"command":"select","camera":2})");
    QElapsedTimer sent;
    sent.start();
    surface.Send(R"({"id":2,"command":"move","direction":"left","lease":800})");
    QVERIFY(Within(3000, [&] { return FSimulators[1]->Moving(); }));
    QVERIFY(Within(3000, [&] { return !FSimulators[1]->Moving(); }));
    const qint64 stoppedAfter = sent.elapsed();
    qInfo("a lease of 800 ms: stopped %lld ms after the move went", stoppedAfter);
    QVERIFY2(stoppedAfter >= 800 - 50, qPrintable(QString::number(stoppedAfter)));
    QVERIFY2(stoppedAfter <= 800 + RoundMs, qPrintable(QString::number(stoppedAfter)));
    QVERIFY(FSimulators[1]->LastCommand().startsWith(u"ptzstop"_s));
    const auto answer = surface.Answer(2);
    QVERIFY(answer);
    QCOMPARE(answer->value(u"status"_s), QJsonValue(200));
    QCOMPARE(answer->value(u"held"_s), QJsonValue(true));
}

void TestRemoteApi::renewedThenKilledStopsOnce() {
    TSurface surface(FPort, Token);
    QVERIFY(surface.Open());
    surface.Send(R"({"id":1,"command":"select","camera":2})");
    // Renewed every 200 ms, a lease of 500 ms holds for well past its length.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1200) {
        surface.Send(R"({"id":2,"command":"move","direction":"right","lease":500})");
        QTest::qWait(200);
    }
    QVERIFY(FSimulators[1]->Moving());
    const int before = FSimulators[1]->Requests();
    QCOMPARE(FSimulators[1]->LastCommand(), u"right 3 2"_s);
    surface.Kill();
    QVERIFY(EndsStopped(*FSimulators[1]));
    QVERIFY(FSimulators[1]->LastCommand().startsWith(u"ptzstop"_s));
    // Exactly one stop: nothing else came since the move.
    QCOMPARE(FSimulators[1]->Requests(), before + 1);
}

void TestRemoteApi::presetsAndTheirEvents() {
    TSurface surface(FPort, Token);
    QVERIFY(surface.Open());
    QCOMPARE(Curl(u"POST"_s, u"/cameras/3/select"_s).Status, 200);
    QCOMPARE(Curl(u"POST"_s, u"/presets/2/recall"_s).Status, 200);
    QVERIFY(Within(3000, [&] { return FSimulators[2]->LastCommand() == u"poscall 2"_s; }));
    QCOMPARE(Curl(u"POST"_s, u"/fast/on"_s).Status, 200);
    QCOMPARE(Curl(u"POST"_s, u"/presets/4/store"_s).Status, 200);
    QVERIFY(Within(3000, [&] { return FSimulators[2]->LastCommand() == u"posset 4"_s; }));
    QCOMPARE(Curl(u"POST"_s, u"/fast/off"_s).Status, 200);
    QCOMPARE(Curl(u"POST"_s, u"/cameras/1/select"_s).Status, 200);
    const QStringList kinds{u"selected"_s, u"preset_recalled"_s, u"preset_stored"_s, u"fast"_s};
    const QStringList expected{
        u"{\"camera\":3,\"event\":\"selected\"}"_s,
        u"{\"camera\":3,\"event\":\"preset_recalled\",\"preset\":2}"_s,
        u"{\"event\":\"fast\",\"fast\":true}"_s,
        u"{\"camera\":3,\"event\":\"preset_stored\",\"preset\":4}"_s,
        u"{\"event\":\"fast\",\"fast\":false}"_s,
        u"{\"camera\":1,\"event\":\"selected\"}"_s,
    };
    QVERIFY(Within(5000, [&] { return surface.Events(kinds).size() >= expected.size(); }));
    QCOMPARE(surface.Events(kinds), expected);
}

// A URL button per action, the token in the query: each camera does what
// its buttons said and the others nothing.
void TestRemoteApi::streamDeckDrivesThreeCameras() {
    const auto button = [this](const QString &path) {
        return Curl(u"GET"_s, path + u"?token="_s + QString::fromLatin1(Token), {}, false).Status;
    };
    QCOMPARE(button(u"/cameras/1/select"_s), 200);
    QCOMPARE(Curl(u"GET"_s, u"/move/up?lease=400&token="_s + QString::fromLatin1(Token), {}, false)
                 .Status,
             200);
    QVERIFY(Within(3000, [&] { return FSimulators[0]->Moving(); }));
    QVERIFY(EndsStopped(*FSimulators[0]));
    QVERIFY(FSimulators[0]->LastCommand().startsWith(u"ptzstop"_s));
    QCOMPARE(FSimulators[1]->LastCommand(), u"ptzstop 3 2"_s); // from before
    QCOMPARE(FSimulators[2]->LastCommand(), u"posset 4"_s);
    QCOMPARE(button(u"/cameras/2/select"_s), 200);
    QCOMPARE(button(u"/presets/1/recall"_s), 200);
    QVERIFY(Within(3000, [&] { return FSimulators[1]->LastCommand() == u"poscall 1"_s; }));
    QCOMPARE(button(u"/cameras/3/select"_s), 200);
    QCOMPARE(button(u"/zoom/in"_s), 200);
    QVERIFY(Within(3000, [&] { return FSimulators[2]->LastCommand().startsWith(u"zoomin"_s); }));
    QVERIFY(EndsStopped(*FSimulators[2]));
    QVERIFY(FSimulators[2]->LastCommand().startsWith(u"zoomstop"_s));
    QCOMPARE(button(u"/home"_s), 200);
    QVERIFY(Within(3000, [&] { return FSimulators[2]->LastCommand() == u"home"_s; }));
    QVERIFY(FSimulators[0]->LastCommand().startsWith(u"ptzstop"_s));
    QCOMPARE(FSimulators[1]->LastCommand(), u"poscall 1"_s);
}

void TestRemoteApi::refusedReachNoCamera_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("no token") << u"POST"_s << u"/presets/1/recall"_s << none << false << 401
                              << u"unauthorized"_s;
    QTest::newRow("a wrong token")
        << u"POST"_s << u"/presets/1/recall"_s
        << QStringList{u"-H"_s,
                       u"Authorization: Bearer e2eTokenForTheControlApi_0123456789abcdefgX"_s}
        << false << 401 << u"unauthorized"_s;
    QTest::newRow("an action by GET with the token in a header")
        << u"GET"_s << u"/presets/1/recall"_s << none << true << 405 << u"method_not_allowed"_s;
    QTest::newRow("preset 95") << u"POST"_s << u"/presets/95/recall"_s << none << true << 400
                               << u"out_of_range"_s;
    QTest::newRow("camera 4 of 3")
        << u"POST"_s << u"/cameras/4/select"_s << none << true << 400 << u"out_of_range"_s;
    QTest::newRow("a speed too fast")
        << u"POST"_s << u"/move/left"_s << QStringList{u"-d"_s, u"{\"pan\":25}"_s} << true << 400
        << u"out_of_range"_s;
    QTest::newRow("bad JSON") << u"POST"_s << u"/move/left"_s << QStringList{u"-d"_s, u"{"_s}
                              << true << 400 << u"bad_json"_s;
    QTest::newRow("no such command")
        << u"POST"_s << u"/dance"_s << none << true << 404 << u"not_found"_s;
    // A page of a foreign site, reached through a name that its DNS turned to 127.0.0.1.
    QTest::newRow("a foreign Host")
        << u"POST"_s << u"/presets/1/recall"_s << QStringList{u"-H"_s, u"Host: attacker.example"_s}
        << true << 421 << u"wrong_host"_s;
    QTest::newRow("a foreign Origin") << u"POST"_s << u"/presets/1/recall"_s
                                      << QStringList{u"-H"_s, u"Origin: http://attacker.example"_s}
                                      << true << 403 << u"wrong_origin"_s;
    QTest::newRow("a body over 16 KiB")
        << u"POST"_s << u"/home"_s
        << QStringList{u"--data-binary"_s, u"{\"name\":\""_s + QString(17 * 1024, u'a') + u"\"}"_s}
        << true << 413 << u"body_too_large"_s;
    QTest::newRow("headers over 8 KiB")
        << u"POST"_s << u"/presets/1/recall"_s
        << QStringList{u"-H"_s, u"X-Fill: "_s + QString(8 * 1024, u'f')} << true << 431
        << u"headers_too_large"_s;
    QTest::newRow("a preset without a button")
        << u"POST"_s << u"/presets/12/recall"_s << none << true << 409 << u"not_shown"_s;
}

void TestRemoteApi::refusedReachNoCamera() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QStringList, more);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    QFETCH(QString, error);
    QString before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = FSimulators[i]->LastCommand();
    const TApiReply reply = Curl(method, path, more, withToken);
    QCOMPARE(reply.Status, status);
    QCOMPARE(reply.Json.value(u"error"_s).toString(), error);
    QTest::qWait(RoundMs);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(FSimulators[i]->LastCommand(), before[i]);
        QVERIFY(!FSimulators[i]->Moving());
    }
}

QTEST_GUILESS_MAIN(TestRemoteApi)
#include "tst_remoteapi.moc"
