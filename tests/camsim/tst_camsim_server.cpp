/*
 * Drives camsim::Server in process over loopback sockets, against a MotionModel whose clock is a
 * plain field the test advances, so positions after a request are exact numbers. Each test builds
 * a Rig, sends raw bytes through TestClient or uses the get and simState helpers, then moves
 * rig.now forward and checks status codes, position, lastCommand and the request count. The cases
 * cover routing and methods, malformed and tolerated framing, split, pipelined and kept-alive
 * connections, the /sim/state JSON, the snapshot JPEG, injected status, latency and drop faults,
 * and refusal of non-loopback addresses.
 */
#include "motionmodel.h"
#include "simserver.h"
#include "testclient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using camsim::test::TestClient;

namespace {

// A simulator on 127.0.0.1 with a clock that moves only when told.
struct Rig {
    // server is built from model, which is declared before it and so already constructed; Faults
    // default to none.
    explicit Rig(const camsim::Faults &faults = {})
        : server(model, faults) {
        // Port 0 lets the kernel pick; the result is stored rather than asserted so each test can
        // QVERIFY it.
        listening = server.listen(QHostAddress(u"127.0.0.1"_s), 0, camsim::Exposure::LoopbackOnly);
    }
    quint16 port() const { return server.port(); }

    std::chrono::milliseconds now{0};
    // The clock lambda captures this, so a Rig must stay where it was built: a copy or move would
    // leave the model reading the old object's now.
    camsim::MotionModel model{[this] {
        return now;
    }};
    camsim::Server server;
    bool listening = false;
};

// The default Connection: close makes the server hang up after answering; passing {} keeps the
// connection open for more requests.
QByteArray request(const QByteArray &method, const QByteArray &target,
                   const QByteArray &headers = "Connection: close\r\n") {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void brokenRequests_data();
    void brokenRequests();
    void toleratedForms_data();
    void toleratedForms();
    void requestInPieces();
    void keepAlive_data();
    void keepAlive();
    void pipelined();
    void state();
    void statusFault_data();
    void statusFault();
    void latencyFault();
    void deviceQuestionAnswered();
    void reservedPresetsChangeNothing();
    void snapshot_data();
    void snapshot();
    void dropFault();
    void refusesNonLoopback_data();
    void refusesNonLoopback();
};

void TestServer::answers_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("pan"); // after one second; the camera was panning left at 25°/s

    const QByteArray cgi = "/cgi-bin/ptzctrl.cgi?";
    // right at pan 24, tilt 20 ends at pan 120 after the second; every refused row leaves the
    // earlier left pan running, so pan reads -25.
    QTest::newRow("valid move") << "GET"_ba << cgi + "ptzcmd&right&24&20" << 200 << 120.0;
    QTest::newRow("valid stop") << "GET"_ba << cgi + "ptzcmd&ptzstop&3&2" << 200 << 0.0;
    // 25 is one past the accepted pan speed, so the whole command is refused.
    QTest::newRow("pan speed too high") << "GET"_ba << cgi + "ptzcmd&right&25&20" << 400 << -25.0;
    QTest::newRow("reserved preset") << "GET"_ba << cgi + "ptzcmd&poscall&90" << 400 << -25.0;
    QTest::newRow("reserved preset 95") << "GET"_ba << cgi + "ptzcmd&poscall&95" << 400 << -25.0;
    QTest::newRow("preset 255") << "GET"_ba << cgi + "ptzcmd&poscall&255" << 400 << -25.0;
    QTest::newRow("no query") << "GET"_ba
                              << "/cgi-bin/ptzctrl.cgi"_ba << 400 << -25.0;
    QTest::newRow("other script") << "GET"_ba
                                  << "/cgi-bin/other.cgi?ptzcmd&home"_ba << 404 << -25.0;
    QTest::newRow("root") << "GET"_ba
                          << "/"_ba << 404 << -25.0;
    QTest::newRow("unknown sim page") << "GET"_ba
                                      << "/sim/other"_ba << 404 << -25.0;
    // POST and HEAD both get 405; HEAD is not treated like GET.
    QTest::newRow("POST") << "POST"_ba << cgi + "ptzcmd&ptzstop&3&2" << 405 << -25.0;
    QTest::newRow("HEAD") << "HEAD"_ba << cgi + "ptzcmd&ptzstop&3&2" << 405 << -25.0;
}

void TestServer::answers() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(double, pan);

    Rig rig;
    QVERIFY(rig.listening);
    // Sets the left pan the data's pan column assumes, before the request arrives.
    rig.model.apply({.action = camsim::PtzAction::Left, .panSpeed = 5, .tiltSpeed = 5});

    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(request(method, target));
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    // Content-Length must match the body on error replies as well.
    QCOMPARE(reply->header("Content-Length").toInt(), reply->body.size());
    // The clock moves only after the reply, so an accepted command starts at time 0 and runs
    // exactly one second.
    rig.now += 1s;
    QCOMPARE(rig.model.position().pan, pan);
    // lastCommand is set only by accepted commands; refused ones leave it empty.
    QCOMPARE(rig.server.lastCommand().isEmpty(), status != 200);
}

// A settings query is answered with device data but is not recorded as a camera command.
void TestServer::deviceQuestionAnswered() {
    Rig rig;
    QVERIFY(rig.listening);
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(request("GET"_ba, "/cgi-bin/param.cgi?get_device_conf"_ba));
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    QVERIFY(reply->body.contains("devname="));
    QVERIFY(rig.server.lastCommand().isEmpty());
}

void TestServer::reservedPresetsChangeNothing() {
    Rig rig;
    QVERIFY(rig.listening);
    const QByteArray cgi = "/cgi-bin/ptzctrl.cgi?";
    // Pans right for one second and stops, so pan is away from 0 when the state is saved below.
    QCOMPARE(camsim::test::get(rig.port(), cgi + "ptzcmd&right&12&10").status, 200);
    rig.now += 1s;
    QCOMPARE(camsim::test::get(rig.port(), cgi + "ptzcmd&ptzstop").status, 200);
    QJsonObject before = camsim::test::simState(rig.port());

    // Storing at reserved preset 95 is refused, so a later call of 95 has nothing to go to.
    QCOMPARE(camsim::test::get(rig.port(), cgi + "ptzcmd&posset&95").status, 400);
    QCOMPARE(camsim::test::get(rig.port(), cgi + "ptzcmd&home").status, 200);
    // RecallTime is advanced after home and after the refused call, so any motion either started
    // would have finished.
    rig.now += camsim::MotionModel::RecallTime;
    QCOMPARE(camsim::test::get(rig.port(), cgi + "ptzcmd&poscall&95").status, 400);
    rig.now += camsim::MotionModel::RecallTime;
    // Nothing was stored at 95, and calling it moved nothing.
    const QJsonObject after = camsim::test::simState(rig.port());
    QCOMPARE(after.value(u"pan"_s).toDouble(), 0.0);
    QCOMPARE(after.value(u"moving"_s).toBool(), false);
    QCOMPARE(after.value(u"lastCommand"_s).toString(), u"home"_s);
    // Five ptzctrl requests were made, the two refused ones included; simState reads are not
    // counted.
    QCOMPARE(after.value(u"requests"_s).toInt(), 5);
    // Drops the fields expected to change; every remaining field must read the same as before.
    before.remove(u"pan"_s);
    before.remove(u"lastCommand"_s);
    before.remove(u"requests"_s);
    for (auto it = before.begin(); it != before.end(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void TestServer::snapshot_data() {
    QTest::addColumn<bool>("source"); // false: as with --no-snapshot
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");

    QTest::newRow("picture") << true << "GET"_ba
                             << "/snapshot.jpg"_ba << 200;
    QTest::newRow("with a query") << true << "GET"_ba
                                  << "/snapshot.jpg?t=1"_ba << 200;
    QTest::newRow("switched off") << false << "GET"_ba
                                  << "/snapshot.jpg"_ba << 404;
    QTest::newRow("POST") << true << "POST"_ba
                          << "/snapshot.jpg"_ba << 405;
    QTest::newRow("other name") << true << "GET"_ba
                                << "/snapshot.png"_ba << 404;
}

void TestServer::snapshot() {
    QFETCH(bool, source);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);

    Rig rig;
    QVERIFY(rig.listening);
    // The view is drawn at the size the server asks for: a left and a right half
    // tell a picture from a stretched or cropped one.
    QList<QSize> asked;
    // Without a source the server has nothing to draw, as with --no-snapshot, and must answer 404.
    if (source) {
        rig.server.setSnapshotSource([&asked](QSize size) {
            // Records each requested size so the test can check the server asked once and at what
            // size.
            asked << size;
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = size.width() / 2; x < size.width(); ++x)
                    image.setPixel(x, y, qRgb(240, 200, 40));
            }
            return image;
        });
    }

    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(request(method, target));
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    // A snapshot request counts as a request even when refused, but never sets lastCommand.
    QCOMPARE(rig.server.requestCount(), 1);
    QVERIFY(rig.server.lastCommand().isEmpty());
    if (status != 200) {
        // Refused requests must not call the source at all.
        QVERIFY(asked.isEmpty());
        return;
    }
    QCOMPARE(asked, QList<QSize>{QSize(640, 360)});
    QCOMPARE(reply->header("Content-Type"), "image/jpeg"_ba);
    QCOMPARE(reply->header("Content-Length").toInt(), reply->body.size());
    QImage decoded;
    QVERIFY(decoded.loadFromData(reply->body, "JPG"));
    QCOMPARE(decoded.size(), QSize(640, 360));
    // JPEG is lossy, so colors match when the summed channel differences stay below 30.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b)) <
               30;
    };
    // x = 100 and x = 540 sit well inside the left and right halves of 640, on the middle row.
    QVERIFY(near(decoded.pixel(100, 180), QColor(Qt::darkBlue).rgb()));
    QVERIFY(near(decoded.pixel(540, 180), qRgb(240, 200, 40)));
}

void TestServer::brokenRequests_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    QTest::newRow("not HTTP") << "HELLO\r\n\r\n"_ba << 400;
    // Only HTTP/1.x is accepted, and a request line without a version is refused too.
    QTest::newRow("HTTP/2.0") << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/2.0\r\n\r\n"_ba << 400;
    QTest::newRow("no version") << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home\r\n\r\n"_ba << 400;
    QTest::newRow("target without slash")
        << "GET cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\n\r\n"_ba << 400;
    // A GET carrying a body, by length or chunked, is refused rather than read.
    QTest::newRow("with a body")
        << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\nContent-Length: 4\r\n\r\nhome"_ba
        << 400;
    QTest::newRow("chunked")
        << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"_ba
        << 400;
    // A head that keeps growing past 20000 bytes without ending is answered with 431.
    QTest::newRow("endless head") << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\nX: " +
                                         QByteArray(20000, 'x')
                                  << 431;
}

void TestServer::brokenRequests() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);

    Rig rig;
    // A slow right pan before the request shows afterwards whether home ran.
    rig.model.apply({.action = camsim::PtzAction::Right, .panSpeed = 1, .tiltSpeed = 1});
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(bytes);
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    QVERIFY(client.waitClosed()); // what follows could not be framed
    rig.now += 1s;
    QCOMPARE(rig.model.position().pan, 5.0); // still on its way, home never ran
}

void TestServer::toleratedForms_data() {
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray line = "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1";
    QTest::newRow("CRLF") << line + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Bare LF line endings are accepted in place of CRLF.
    QTest::newRow("bare LF") << line + "\nHost: 127.0.0.1\nConnection: close\n\n";
    QTest::newRow("no headers") << line + "\r\n\r\n";
    // An empty line before the request line is skipped.
    QTest::newRow("blank line first") << "\r\n" + line + "\r\n\r\n";
    // Header names and values are matched without regard to case, and extra spaces after the colon
    // are ignored.
    QTest::newRow("header case") << line + "\r\nCONNECTION:  Close\r\n\r\n";
    QTest::newRow("empty body length") << line + "\r\nContent-Length: 0\r\n\r\n";
    // HTTP/1.0 needs no Host header; the absolute form below names the host in the target instead.
    QTest::newRow("HTTP/1.0") << "GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.0\r\n\r\n"_ba;
    QTest::newRow("absolute form")
        << "GET http://127.0.0.1/cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\n\r\n"_ba;
}

void TestServer::toleratedForms() {
    QFETCH(QByteArray, bytes);

    Rig rig;
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(bytes);
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    // Every tolerated form must reach the handler and run home.
    QCOMPARE(rig.server.lastCommand(), u"home"_s);
}

void TestServer::requestInPieces() {
    Rig rig;
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    // Splits fall inside the command, inside the Host value and between the CR and LF of the final
    // blank line, so the server must buffer until the head is complete.
    for (const QByteArray &piece :
         {"GET /cgi-bin/ptzctrl.cgi?ptzcmd&ri"_ba, "ght&3&2 HTTP/1.1\r\nHost: 127"_ba,
          ".0.0.1\r\n\r"_ba, "\n"_ba}) {
        // No reply may come before the last piece; 50 ms is the window for catching an early
        // answer.
        QVERIFY(!client.nextReply(50ms));
        client.send(piece);
    }
    const auto reply = client.nextReply();
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    // lastCommand joins the command's parts with spaces.
    QCOMPARE(rig.server.lastCommand(), u"right 3 2"_s);
}

void TestServer::keepAlive_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("kept");

    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless it asks for keep-alive,
    // with the value matched regardless of case.
    QTest::newRow("1.1") << "HTTP/1.1"_ba
                         << ""_ba << true;
    QTest::newRow("1.1 keep-alive") << "HTTP/1.1"_ba
                                    << "Connection: keep-alive\r\n"_ba << true;
    QTest::newRow("1.1 close") << "HTTP/1.1"_ba
                               << "Connection: close\r\n"_ba << false;
    QTest::newRow("1.0") << "HTTP/1.0"_ba
                         << ""_ba << false;
    QTest::newRow("1.0 keep-alive") << "HTTP/1.0"_ba
                                    << "Connection: Keep-Alive\r\n"_ba << true;
}

void TestServer::keepAlive() {
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, headers);
    QFETCH(bool, kept);

    Rig rig;
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    const QByteArray move =
        "GET /cgi-bin/ptzctrl.cgi?ptzcmd&right&3&2 " + version + "\r\n" + headers + "\r\n";
    client.send(move);
    const auto first = client.nextReply();
    QVERIFY(first);
    QCOMPARE(first->status, 200);
    // The reply states the decision in its own Connection header.
    QCOMPARE(first->header("Connection"), kept ? "keep-alive"_ba : "close"_ba);
    if (!kept) {
        QVERIFY(client.waitClosed());
        return;
    }
    // The second request carries the default Connection: close, so the server must close after
    // answering it.
    client.send(request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2"));
    const auto second = client.nextReply();
    QVERIFY(second);
    QCOMPARE(second->status, 200);
    QCOMPARE(rig.server.lastCommand(), u"ptzstop 3 2"_s);
    QVERIFY(client.waitClosed());
}

void TestServer::pipelined() {
    Rig rig;
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    // Four requests in one write; only the last carries Connection: close, so the connection stays
    // open until it is answered.
    client.send(request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&right&3&2", {}) +
                request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&0", {}) +
                request("GET", "/sim/state", {}) +
                request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&zoomin&2"));
    QList<int> statuses;
    std::optional<camsim::test::HttpReply> state;
    for (int i = 0; i < 4; ++i) {
        const auto reply = client.nextReply();
        QVERIFY(reply);
        statuses << reply->status;
        if (i == 2)
            state = reply;
    }
    // One reply per request, in order; up with tilt speed 0 is refused.
    QCOMPARE(statuses, (QList<int>{200, 400, 200, 200}));
    // The third reply shows right 3 2: the refused up did not replace it and zoomin had not yet
    // run, so requests are handled strictly in order.
    QVERIFY(state->body.contains(R"("lastCommand":"right 3 2")"));
    QCOMPARE(rig.server.lastCommand(), u"zoomin 2"_s);
    QVERIFY(client.waitClosed());
}

void TestServer::state() {
    Rig rig;
    QCOMPARE(camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&rightup&12&10").status,
             200);
    // zoomin 9 is refused but still counted as a request.
    QCOMPARE(camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&zoomin&9").status, 400);
    // Half a second at pan 12 and tilt 10 gives pan 30 and tilt 20, that is 60 and 40 degrees per
    // second.
    rig.now += 500ms;

    const auto reply = camsim::test::get(rig.port(), "/sim/state");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), "application/json"_ba);
    const QJsonObject moving = camsim::test::simState(rig.port());
    QCOMPARE(moving.value(u"pan"_s).toDouble(), 30.0);
    QCOMPARE(moving.value(u"tilt"_s).toDouble(), 20.0);
    QCOMPARE(moving.value(u"zoom"_s).toDouble(), 1.0);
    QCOMPARE(moving.value(u"moving"_s).toBool(), true);
    QCOMPARE(moving.value(u"requests"_s).toInt(), 2); // reading the state is not counted
    QCOMPARE(moving.value(u"lastCommand"_s).toString(), u"rightup 12 10"_s);

    QCOMPARE(camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&12&10").status,
             200);
    rig.now += 500ms;
    const QJsonObject still = camsim::test::simState(rig.port());
    // After the stop the extra 500 ms must not move pan.
    QCOMPARE(still.value(u"pan"_s).toDouble(), 30.0);
    QCOMPARE(still.value(u"moving"_s).toBool(), false);
    QCOMPARE(still.value(u"requests"_s).toInt(), 3);
    QCOMPARE(still.value(u"focus"_s).toDouble(), camsim::PtzPosition{}.focus);

    // focusin at speed 0 still moves: one second later focus is 40 above its default.
    QCOMPARE(camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&focusin&0").status, 200);
    rig.now += 1s;
    const QJsonObject focusing = camsim::test::simState(rig.port());
    QCOMPARE(focusing.value(u"focus"_s).toDouble(), camsim::PtzPosition{}.focus + 40.0);
    QCOMPARE(focusing.value(u"moving"_s).toBool(), true);
    QCOMPARE(focusing.value(u"lastCommand"_s).toString(), u"focusin 0"_s);
}

void TestServer::statusFault_data() {
    QTest::addColumn<int>("status");
    // 200 is included so a forced success is checked to do nothing as well.
    for (const int status : {500, 404, 401, 503, 200})
        QTest::addRow("%d", status) << status;
}

void TestServer::statusFault() {
    QFETCH(int, status);

    Rig rig({.status = status});
    const auto reply = camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&right&24&20");
    QCOMPARE(reply.status, status);
    // Even a command that would otherwise get 400 receives the injected status.
    QCOMPARE(camsim::test::get(rig.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&up&99").status, status);
    rig.now += 1s;
    const QJsonObject state = camsim::test::simState(rig.port()); // never faulted
    // Both requests count, yet neither command ran, whatever status was sent.
    QCOMPARE(state.value(u"requests"_s).toInt(), 2);
    QCOMPARE(state.value(u"pan"_s).toDouble(), 0.0); // a failing camera does nothing
    QCOMPARE(state.value(u"moving"_s).toBool(), false);
}

void TestServer::latencyFault() {
    Rig rig({.latency = 1000ms});
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    QElapsedTimer clock;
    clock.start();
    client.send(request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&right&24&20"));

    // Nothing arrives in the first 100 ms, while a state read on another connection is answered
    // well before the delay ends.
    QVERIFY(!client.nextReply(100ms));
    const QJsonObject waiting = camsim::test::simState(rig.port());
    QVERIFY(clock.elapsed() < 1000);
    // The request is counted on arrival, but the move starts only when its reply is sent.
    QCOMPARE(waiting.value(u"requests"_s).toInt(), 1);
    QCOMPARE(waiting.value(u"moving"_s).toBool(), false); // carried out when answered

    const auto reply = client.nextReply();
    QVERIFY(reply);
    // The reply must not arrive before the full second of injected latency.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reply->status, 200);
    QVERIFY(rig.model.isMoving());
}

void TestServer::dropFault() {
    Rig rig({.drop = true});
    TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    client.send(request("GET", "/cgi-bin/ptzctrl.cgi?ptzcmd&right&24&20"));
    // With drop the server neither answers nor closes: the connection is still open after 500 ms
    // and nothing was received.
    QVERIFY(!client.waitClosed(500ms));
    QVERIFY(client.unread().isEmpty());

    const QJsonObject state = camsim::test::simState(rig.port());
    // The dropped request is counted but not carried out.
    QCOMPARE(state.value(u"requests"_s).toInt(), 1);
    QCOMPARE(state.value(u"moving"_s).toBool(), false);
}

void TestServer::refusesNonLoopback_data() {
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<bool>("listens");

    const int loopbackOnly = static_cast<int>(camsim::Exposure::LoopbackOnly);
    QTest::newRow("any IPv4") << QHostAddress(QHostAddress::AnyIPv4) << loopbackOnly << false;
    QTest::newRow("any IPv6") << QHostAddress(QHostAddress::AnyIPv6) << loopbackOnly << false;
    QTest::newRow("any") << QHostAddress(QHostAddress::Any) << loopbackOnly << false;
    QTest::newRow("documentation address") << QHostAddress(u"192.0.2.1"_s) << loopbackOnly << false;
    QTest::newRow("127.0.0.1") << QHostAddress(u"127.0.0.1"_s) << loopbackOnly << true;
    QTest::newRow("127.0.0.1 as given")
        << QHostAddress(u"127.0.0.1"_s) << static_cast<int>(camsim::Exposure::AsGiven) << true;
}

void TestServer::refusesNonLoopback() {
    QFETCH(QHostAddress, address);
    QFETCH(int, exposure);
    QFETCH(bool, listens);

    // Built by hand instead of through Rig so the address and exposure can vary.
    std::chrono::milliseconds now{0};
    camsim::MotionModel model([&] { return now; });
    camsim::Server server(model, {});
    // A refused listen leaves port 0 and an errorString that mentions --listen.
    QCOMPARE(server.listen(address, 0, static_cast<camsim::Exposure>(exposure)), listens);
    QCOMPARE(server.port() != 0, listens);
    QCOMPARE(server.errorString().contains(u"--listen"_s), !listens);
}

QTEST_MAIN(TestServer)
#include "tst_camsim_server.moc"
