#include "camerahost.h"
#include "cameratest.h"
#include "errorline.h"

#include <QScopeGuard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;

using TCommand = std::function<void(TCamera &)>;
Q_DECLARE_METATYPE(TCommand)

namespace {
std::atomic<int> clockSecond{0};

QTime SecondClock() {
    return QTime(9, 0, clockSecond.load());
}

// Polls until the camera's link is the expected one, or gives up after kArrival.
bool waitForLink(TCamera &camera, const TCameraLink &expected) {
    const QDeadlineTimer deadline(kArrival);
    while (camera.Link() != expected) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The request target of a camera command with these parameters.
QByteArray ptz(const QString &parameters) {
    return "/cgi-bin/ptzctrl.cgi?ptzcmd&" + parameters.toUtf8();
}
} // namespace

// The camera's commands as they reach a camera, and its error lines.
class TestCameraCommands : public QObject {
    Q_OBJECT

private slots:
    void commandBecomesOneRequest_data();
    void commandBecomesOneRequest();
    void outOfRangeCodesQueueNothing();
    void numberThatIsNoPresetQueuesNothing_data();
    void numberThatIsNoPresetQueuesNothing();
    void emptyHostQueuesNothing();
    void hostThatIsNoAddressSendsNothing_data();
    void hostThatIsNoAddressSendsNothing();
    void addressesTakeTheirUrlForm();
    void ipv6LoopbackIsReached();
    void speedsAreReadWhenCommandIsBuilt();
    void stickCommandReplacesItsWaitingOneInPlace();
    void queuedCommandsKeepTheirHost();
    void destructionSendsEveryQueuedCommand();
    void fetchHandsOverEachLineOnceInOrder();
    void fetchWithoutListKeepsLinesPending();
    void failureIsStampedWithItsTime();
    void linkFollowsOutcomes();
    void newHostStartsUntried();
};

void TestCameraCommands::commandBecomesOneRequest_data() {
    QTest::addColumn<TCommand>("command");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QByteArray>("target");

    const QStringList directions{u"up"_s,       u"down"_s,      u"left"_s,
                                 u"right"_s,    u"leftup"_s,    u"rightup"_s,
                                 u"leftdown"_s, u"rightdown"_s, u"ptzstop"_s};
    for (int code = 0; code < directions.size(); ++code) {
        const QByteArray name = directions[code].toLatin1();
        QTest::addRow("%s slow", name.constData())
            << TCommand([code](TCamera &c) { c.PanTilt(TPanTiltCode(code)); }) << false
            << ptz(directions[code] + u"&3&2"_s);
        QTest::addRow("%s fast", name.constData())
            << TCommand([code](TCamera &c) { c.PanTilt(TPanTiltCode(code)); }) << true
            << ptz(directions[code] + u"&12&10"_s);
    }
    const QStringList zooms{u"zoomin"_s, u"zoomout"_s, u"zoomstop"_s};
    for (int code = 0; code < zooms.size(); ++code) {
        const QByteArray name = zooms[code].toLatin1();
        QTest::addRow("%s slow", name.constData())
            << TCommand([code](TCamera &c) { c.Zoom(TZoomCode(code)); }) << false
            << ptz(zooms[code] + u"&2"_s);
        QTest::addRow("%s fast", name.constData())
            << TCommand([code](TCamera &c) { c.Zoom(TZoomCode(code)); }) << true
            << ptz(zooms[code] + u"&6"_s);
    }
    const QStringList focuses{u"focusin"_s, u"focusout"_s, u"focusstop"_s};
    for (int code = 0; code < focuses.size(); ++code) {
        const QByteArray name = focuses[code].toLatin1();
        QTest::addRow("%s slow", name.constData())
            << TCommand([code](TCamera &c) { c.Focus(TFocusCode(code)); }) << false
            << ptz(focuses[code] + u"&2"_s);
        QTest::addRow("%s fast", name.constData())
            << TCommand([code](TCamera &c) { c.Focus(TFocusCode(code)); }) << true
            << ptz(focuses[code] + u"&5"_s);
    }
    for (const int preset : {0, 9, 10, 89, 100, 254}) {
        QTest::addRow("preset %d", preset)
            << TCommand([preset](TCamera &c) { c.GotoPreset(preset); }) << false
            << ptz(u"poscall&"_s + QString::number(preset));
    }
    // The stick's speeds are sent as given, whatever Fast says.
    QTest::newRow("rightdown at stick speeds")
        << TCommand([](TCamera &c) { c.PanTiltAt(PanTiltRightDown, 24, 20); }) << true
        << ptz(u"rightdown&24&20"_s);
    QTest::newRow("stick stop is the pad's")
        << TCommand([](TCamera &c) { c.PanTiltAt(PanTiltStop, 1, 1); }) << true
        << ptz(u"ptzstop&12&10"_s);
    QTest::newRow("stick zoom stop is the pad's")
        << TCommand([](TCamera &c) { c.ZoomAt(ZoomStop, 0); }) << false << ptz(u"zoomstop&2"_s);
    QTest::newRow("zoom in at stick speed 0")
        << TCommand([](TCamera &c) { c.ZoomAt(ZoomIn, 0); }) << true << ptz(u"zoomin&0"_s);
    QTest::newRow("zoom out at stick speed 7")
        << TCommand([](TCamera &c) { c.ZoomAt(ZoomOut, 7); }) << false << ptz(u"zoomout&7"_s);
    QTest::newRow("stick focus stop is the pad's")
        << TCommand([](TCamera &c) { c.FocusAt(FocusStop, 7); }) << true << ptz(u"focusstop&5"_s);
    QTest::newRow("focus near at stick speed 0")
        << TCommand([](TCamera &c) { c.FocusAt(FocusNear, 0); }) << false << ptz(u"focusin&0"_s);
    QTest::newRow("focus far at stick speed 7")
        << TCommand([](TCamera &c) { c.FocusAt(FocusFar, 7); }) << true << ptz(u"focusout&7"_s);
    for (const int preset : {0, 9, 10, 89, 100, 254}) {
        QTest::addRow("store preset %d", preset)
            << TCommand([preset](TCamera &c) { c.StorePreset(preset); }) << false
            << ptz(u"posset&"_s + QString::number(preset));
    }
    QTest::newRow("home") << TCommand([](TCamera &c) { c.Home(); }) << true << ptz(u"home"_s);
    QTest::newRow("command without parameters")
        << TCommand([](TCamera &c) { c.SendPtzCtrl(u"ptzcmd"_s, {}); }) << false
        << QByteArray("/cgi-bin/ptzctrl.cgi?ptzcmd");
    QTest::newRow("pieces taken verbatim") << TCommand([](TCamera &c) {
        c.SendCgi(u"../param.cgi"_s, u"get"_s, {u"a%2Fb"_s, u"./"_s, u"\u00fc"_s});
    }) << false << QByteArray("/cgi-bin/../param.cgi?get&a%2Fb&./&\xc3\xbc");
}

void TestCameraCommands::commandBecomesOneRequest() {
    QFETCH(TCommand, command);
    QFETCH(bool, fast);
    QFETCH(QByteArray, target);
    TFakeCamera fake;
    {
        TCamera camera(fake.host());
        camera.SetFast(fast);
        QCOMPARE(camera.Fast(), fast);
        command(camera);
    }
    const QList<TFakeRequest> requests = fake.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().target(), target);
    // The host's port suffix reached that port and names it.
    QCOMPARE(requests.first().header("Host"), fake.host().toLatin1());
}

void TestCameraCommands::outOfRangeCodesQueueNothing() {
    TFakeCamera fake;
    {
        TCamera camera(fake.host());
        camera.PanTilt(TPanTiltCode(-1));
        camera.PanTilt(TPanTiltCode(9));
        camera.Zoom(TZoomCode(-1));
        camera.Zoom(TZoomCode(3));
        camera.PanTiltAt(TPanTiltCode(9), 1, 1);
        camera.ZoomAt(TZoomCode(3), 0);
        camera.Focus(TFocusCode(-1));
        camera.Focus(TFocusCode(3));
        camera.FocusAt(TFocusCode(3), 0);
        camera.PanTilt(PanTiltStop);
    }
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz(u"ptzstop&3&2"_s)});
}

void TestCameraCommands::numberThatIsNoPresetQueuesNothing_data() {
    QTest::addColumn<int>("number");
    // 90..99 start the camera's special functions, one of them its on-screen menu.
    for (const int number : {-1, 90, 95, 99, 255, 1000})
        QTest::addRow("%d", number) << number;
}

void TestCameraCommands::numberThatIsNoPresetQueuesNothing() {
    QFETCH(int, number);
    TFakeCamera fake;
    {
        TCamera camera(fake.host());
        camera.GotoPreset(number);
        camera.StorePreset(number);
        camera.PanTilt(PanTiltStop);
    }
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz(u"ptzstop&3&2"_s)});
}

void TestCameraCommands::emptyHostQueuesNothing() {
    TFakeCamera fake;
    TCamera camera{QString()};
    QCOMPARE(camera.Host(), QString());
    camera.PanTilt(PanTiltUp);
    camera.Zoom(ZoomIn);
    camera.GotoPreset(1);
    camera.StorePreset(1);
    camera.Home();
    camera.SendCgi(u"x.cgi"_s, u"cmd"_s, {});
    camera.SetHost(fake.host());
    QCOMPARE(camera.Host(), fake.host());
    camera.PanTilt(PanTiltStop);
    QVERIFY(fake.waitForRequests(1, kArrival));
    QStringList lines{u"stale"_s};
    camera.FetchErrors(&lines);
    // Each command says why it went nowhere.
    QCOMPARE(messagesOf(lines), QStringList(6, u"Invalid camera address: \"\""_s));
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz(u"ptzstop&3&2"_s)});
}

void TestCameraCommands::hostThatIsNoAddressSendsNothing_data() {
    QTest::addColumn<QString>("suffix"); // after "127.0.0.1:PORT", or the whole host with "*"
    QTest::newRow("fragment") << u"/#"_s;
    QTest::newRow("fragment without a slash") << u"#x"_s;
    QTest::newRow("path") << u"/cgi-bin"_s;
    QTest::newRow("query") << u"?a"_s;
    QTest::newRow("blank") << u" "_s;
    QTest::newRow("second port") << u":80"_s;
    QTest::newRow("URL") << u"*http://127.0.0.1:1"_s;
    QTest::newRow("credentials") << u"*user:pw@127.0.0.1"_s;
    QTest::newRow("user only") << u"*user@127.0.0.1"_s;
    QTest::newRow("port 0") << u"*127.0.0.1:0"_s;
    QTest::newRow("port 65536") << u"*127.0.0.1:65536"_s;
    QTest::newRow("empty port") << u"*127.0.0.1:"_s;
    QTest::newRow("bare IPv6") << u"*fe80::1"_s;
    QTest::newRow("unclosed bracket") << u"*[::1"_s;
    QTest::newRow("not IPv6 in brackets") << u"*[127.0.0.1]"_s;
    QTest::newRow("empty zone") << u"*[fe80::1%25]"_s;
    QTest::newRow("bad IPv4") << u"*256.1.1.1"_s;
    QTest::newRow("short IPv4") << u"*127.1"_s;
    QTest::newRow("empty label") << u"*cam..local"_s;
    QTest::newRow("leading dot") << u"*.cam"_s;
    QTest::newRow("only a dot") << u"*."_s;
}

void TestCameraCommands::hostThatIsNoAddressSendsNothing() {
    QFETCH(QString, suffix);
    TFakeCamera fake;
    const QString host = suffix.startsWith(u'*') ? suffix.sliced(1) : fake.host() + suffix;
    TCamera camera(host);
    camera.PanTilt(PanTiltUp);
    camera.GotoPreset(3);
    camera.SetHost(fake.host());
    camera.PanTilt(PanTiltStop);
    QVERIFY(fake.waitForRequests(1, kArrival));
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz(u"ptzstop&3&2"_s)});
    QStringList lines;
    camera.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), QStringList(2, u"Invalid camera address: \"%1\""_s.arg(host)));
}

void TestCameraCommands::addressesTakeTheirUrlForm() {
    // Without the network: the forms that reach the URL.
    const QList<std::pair<QString, QString>> forms{
        {u"cam"_s, u"cam"_s},
        {u"Cam-1_a.example."_s, u"Cam-1_a.example."_s},
        {u"127.0.0.2:0080"_s, u"127.0.0.2:80"_s},
        {u"[fe80::1%25eth0]"_s, u"[fe80::1%25eth0]"_s},
        {u"[fe80::1%eth0]:81"_s, u"[fe80::1%25eth0]:81"_s},
        {u"[::1]:65535"_s, u"[::1]:65535"_s},
        {u"kamera-\u00fc.example:8080"_s, u"xn--kamera--t2a.example:8080"_s},
        {u"\uff11\uff12\uff17.\uff10.\uff10.\uff11"_s, u"127.0.0.1"_s},
        // The longest that DNS carries: a label of 63, a name of 253 (and its dot).
        {QString(63, u'a') + u".cam"_s, QString(63, u'a') + u".cam"_s},
        {QString(QString(63, u'a') + u'.').repeated(3) + QString(61, u'b') + u'.',
         QString(QString(63, u'a') + u'.').repeated(3) + QString(61, u'b') + u'.'},
    };
    for (const auto &[host, form] : forms)
        QCOMPARE(CameraUrlHost(host), std::optional(form));
    // Longer than DNS carries: never looked up.
    for (const QString &host :
         QStringList{QString(64, u'a') + u".cam"_s,
                     QString(QString(63, u'a') + u'.').repeated(3) + QString(62, u'b'),
                     QString(QString(9, u'a') + u'.').repeated(1000) + u"cam"_s})
        QCOMPARE(CameraUrlHost(host), std::nullopt);

    const QList<std::pair<QString, QString>> reduced{
        {u"http://127.0.0.1:8080/cgi-bin/x?y#z"_s, u"127.0.0.1:8080"_s},
        {u" HTTP://cam "_s, u"cam"_s},
        {u"https://[fe80::1%25eth0]:81?x"_s, u"[fe80::1%25eth0]:81"_s},
        {u"http://user:pw@cam/"_s, u"user:pw@cam"_s},
        {u"fe80::1"_s, u"[fe80::1]"_s},
        {u"fe80::1%eth0"_s, u"[fe80::1%eth0]"_s},
        {u"cam:80"_s, u"cam:80"_s},
        {u"cam/x"_s, u"cam/x"_s},
    };
    for (const auto &[text, form] : reduced)
        QCOMPARE(ReducedCameraHost(text), form);
}

void TestCameraCommands::ipv6LoopbackIsReached() {
    // A listener of the test's own on [::1]: the bracketed literal connects,
    // and the Host header carries it with its brackets.
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        QSKIP("no IPv6 loopback on this machine");
    QVERIFY(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    QVERIFY(listen(listener, 4) == 0);
    const QString host = u"[::1]:%1"_s.arg(ntohs(address.sin6_port));

    TCamera camera(host);
    camera.PanTilt(PanTiltUp);
    pollfd waiting{listener, POLLIN, 0};
    QVERIFY(poll(&waiting, 1, int(std::chrono::milliseconds(kArrival).count())) == 1);
    const int connection = accept(listener, nullptr, nullptr);
    QVERIFY(connection >= 0);
    const auto closeConnection = qScopeGuard([connection] { ::close(connection); });
    QByteArray request;
    const QDeadlineTimer deadline(kArrival);
    while (!request.contains("\r\n\r\n") && !deadline.hasExpired()) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, 50) != 1)
            continue;
        char buffer[1024];
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0)
            break;
        request.append(buffer, got);
    }
    QVERIFY(request.startsWith(QByteArray("GET " + ptz(u"up&3&2"_s) + " HTTP/1.1\r\n")));
    QVERIFY(request.contains(QByteArray("\r\nHost: " + host.toUtf8() + "\r\n")));
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    QCOMPARE(write(connection, reply.constData(), size_t(reply.size())), ssize_t(reply.size()));
    QVERIFY(waitForLink(camera, TCameraLink{TCameraLink::Answering, {}}));
    QStringList errors;
    camera.FetchErrors(&errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

void TestCameraCommands::speedsAreReadWhenCommandIsBuilt() {
    TFakeCamera fake;
    {
        TCamera camera(fake.host());
        camera.PanTilt(PanTiltUp);
        camera.SetFast(true);
        camera.PanTilt(PanTiltStop);
        camera.Zoom(ZoomIn);
        camera.SetFast(false);
        camera.Zoom(ZoomStop);
    }
    QCOMPARE(targetsOf(fake.requests()),
             QByteArrayList({ptz(u"up&3&2"_s), ptz(u"ptzstop&12&10"_s), ptz(u"zoomin&6"_s),
                             ptz(u"zoomstop&2"_s)}));
}

void TestCameraCommands::stickCommandReplacesItsWaitingOneInPlace() {
    TFakeCamera fake;
    // The first answer holds the worker while the rest queue up behind it.
    fake.queueAnswer(TFakeAnswer().after(300ms));
    {
        TCamera camera(fake.host());
        camera.GotoPreset(0);
        QVERIFY(fake.waitForRequests(1, kArrival));
        camera.PanTiltAt(PanTiltRight, 5, 1);
        camera.ZoomAt(ZoomIn, 3);
        camera.PanTilt(PanTiltUp);
        camera.PanTilt(PanTiltStop);
        camera.PanTiltAt(PanTiltRight, 9, 1);
        camera.ZoomAt(ZoomStop, 0);
        camera.FocusAt(FocusNear, 6);
        camera.PanTiltAt(PanTiltStop, 1, 1);
        camera.FocusAt(FocusStop, 0);
        camera.GotoPreset(1);
    }
    // The newest of each group in the first one's place; the pad's own
    // commands neither replaced nor moved.
    QCOMPARE(targetsOf(fake.requests()),
             QByteArrayList({ptz(u"poscall&0"_s), ptz(u"ptzstop&3&2"_s), ptz(u"zoomstop&2"_s),
                             ptz(u"up&3&2"_s), ptz(u"ptzstop&3&2"_s), ptz(u"focusstop&2"_s),
                             ptz(u"poscall&1"_s)}));
}

void TestCameraCommands::queuedCommandsKeepTheirHost() {
    TFakeCamera before;
    TFakeCamera after;
    // Slow answers keep the first commands queued while the host changes.
    before.setDefaultAnswer(TFakeAnswer().after(50ms));
    {
        TCamera camera(before.host());
        camera.PanTilt(PanTiltLeft);
        camera.PanTilt(PanTiltStop);
        camera.GotoPreset(4);
        camera.SetHost(after.host());
        camera.Zoom(ZoomOut);
        camera.Zoom(ZoomStop);
    }
    QCOMPARE(targetsOf(before.requests()),
             QByteArrayList({ptz(u"left&3&2"_s), ptz(u"ptzstop&3&2"_s), ptz(u"poscall&4"_s)}));
    QCOMPARE(targetsOf(after.requests()),
             QByteArrayList({ptz(u"zoomout&2"_s), ptz(u"zoomstop&2"_s)}));
}

void TestCameraCommands::destructionSendsEveryQueuedCommand() {
    TFakeCamera fake;
    fake.setDefaultAnswer(TFakeAnswer().after(20ms));
    QByteArrayList expected;
    {
        TCamera camera(fake.host());
        for (int preset = 0; preset < 10; ++preset) {
            camera.GotoPreset(preset);
            expected.append(ptz(u"poscall&"_s + QString::number(preset)));
        }
    }
    // No waiting here: the destructor returned only after the last answer.
    QCOMPARE(targetsOf(fake.requests()), expected);
}

void TestCameraCommands::fetchHandsOverEachLineOnceInOrder() {
    TFakeCamera fake;
    for (const int status : {404, 401, 500})
        fake.queueAnswer(TFakeAnswer::status(status));
    TCamera camera(fake.host());
    for (int preset = 0; preset < 4; ++preset)
        camera.GotoPreset(preset);
    QVERIFY(fake.waitForRequests(4, kArrival));
    QStringList lines{u"stale"_s};
    camera.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), QStringList({u"Unexpected response status code: 404"_s,
                                             u"Unexpected response status code: 401"_s,
                                             u"Unexpected response status code: 500"_s}));
    camera.FetchErrors(&lines);
    QCOMPARE(lines, QStringList());
}

void TestCameraCommands::fetchWithoutListKeepsLinesPending() {
    TFakeCamera fake;
    fake.queueAnswer(TFakeAnswer::status(404));
    TCamera camera(fake.host());
    camera.PanTilt(PanTiltUp);
    camera.PanTilt(PanTiltStop);
    QVERIFY(fake.waitForRequests(2, kArrival));
    camera.FetchErrors(nullptr);
    QStringList lines;
    camera.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), QStringList{u"Unexpected response status code: 404"_s});
}

void TestCameraCommands::failureIsStampedWithItsTime() {
    SetErrorClock([] { return QTime(9, 5, 3); });
    const auto restore = qScopeGuard([] { SetErrorClock(nullptr); });
    TFakeCamera fake;
    fake.setDefaultAnswer(TFakeAnswer::status(404));
    TCamera camera(fake.host());
    camera.PanTilt(PanTiltUp);
    QCOMPARE(fetchErrors(camera, 1),
             QStringList{u"09:05:03 Unexpected response status code: 404"_s});
}

void TestCameraCommands::linkFollowsOutcomes() {
    SetErrorClock(SecondClock);
    const auto restore = qScopeGuard([] { SetErrorClock(nullptr); });
    TFakeCamera fake;
    TCamera camera(fake.host());
    QCOMPARE(camera.Link(), TCameraLink());
    camera.PanTilt(PanTiltUp);
    QVERIFY(waitForLink(camera, {TCameraLink::Answering, QTime()}));
    // Closed before a status line, then reset: no answer since the first.
    clockSecond = 10;
    fake.queueAnswer(TFakeAnswer::close());
    camera.PanTilt(PanTiltStop);
    QVERIFY(waitForLink(camera, {TCameraLink::NoAnswer, QTime(9, 0, 10)}));
    clockSecond = 20;
    fake.queueAnswer(TFakeAnswer::reset());
    camera.GotoPreset(1);
    QVERIFY(fake.waitForRequests(3, kArrival));
    QVERIFY(fetchErrors(camera, 2).size() == 2);
    QCOMPARE(camera.Link(), (TCameraLink{TCameraLink::NoAnswer, QTime(9, 0, 10)}));
    // A 404 is the camera answering, though it is still an error line.
    fake.queueAnswer(TFakeAnswer::status(404));
    camera.Home();
    QVERIFY(waitForLink(camera, {TCameraLink::Answering, QTime()}));
    QCOMPARE(messagesOf(fetchErrors(camera, 1)),
             QStringList{u"Unexpected response status code: 404"_s});
    // Nothing listening is no answer either.
    TRefusedPort refused;
    clockSecond = 30;
    camera.SetHost(refused.host());
    camera.Home();
    QVERIFY(waitForLink(camera, {TCameraLink::NoAnswer, QTime(9, 0, 30)}));
}

void TestCameraCommands::newHostStartsUntried() {
    TFakeCamera before;
    TFakeCamera after;
    before.setDefaultAnswer(TFakeAnswer().after(50ms));
    TCamera camera(before.host());
    camera.PanTilt(PanTiltUp);
    QVERIFY(waitForLink(camera, {TCameraLink::Answering, QTime()}));
    camera.SetHost(before.host());
    QCOMPARE(camera.Link().State, TCameraLink::Answering);
    // Still queued for the old host when it changes: its answer does not count.
    camera.PanTilt(PanTiltStop);
    camera.SetHost(after.host());
    QCOMPARE(camera.Link(), TCameraLink());
    QVERIFY(before.waitForRequests(2, kArrival));
    QTest::qWait(150);
    QCOMPARE(camera.Link(), TCameraLink());
    camera.Zoom(ZoomIn);
    QVERIFY(waitForLink(camera, {TCameraLink::Answering, QTime()}));
}

QTEST_GUILESS_MAIN(TestCameraCommands)
#include "tst_cameracommands.moc"
