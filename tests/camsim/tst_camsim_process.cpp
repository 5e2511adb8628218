/*
 * Runs the built simulator executable as a child process and checks it from outside over HTTP.
 * Simulator starts it with the path given at build time. The camsim::test helpers then supply what
 * the tests use: waitListening returns the port it bound, get and TestClient send requests, and
 * simState returns a JSON object of the simulator's state. The tests cover headless movement, the
 * fault switches for status, latency and dropped replies, Basic authentication, the JPEG snapshot,
 * and rejection of bad command lines with exit code 2.
 */
#include "testclient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using camsim::test::TestClient;

namespace {

// The simulator executable built beside this test.
class Simulator : public camsim::test::SimulatorProcess {
public:
    explicit Simulator(const QStringList &arguments)
        : SimulatorProcess(QStringLiteral(TELLVANE_CAMSIM_PATH), arguments) {}
};

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void headless_data();
    void headless();
    void faultSwitches_data();
    void faultSwitches();
    void guarded();
    void snapshot_data();
    void snapshot();
    void wrongArguments_data();
    void wrongArguments();
};

void TestProcess::headless_data() {
    QTest::addColumn<QStringList>("arguments");
    // Port 0 asks for any free port. waitListening reports the chosen port, and 0 there fails the
    // test.
    QTest::newRow("default address") << QStringList{u"--headless"_s, u"--port"_s, u"0"_s};
    // Both the separate form "--port 0" and the "--port=0" form must be accepted.
    QTest::newRow("loopback named")
        << QStringList{u"--headless"_s, u"--listen"_s, u"127.0.0.1"_s, u"--port=0"_s};
}

void TestProcess::headless() {
    QFETCH(QStringList, arguments);

    Simulator simulator(arguments);
    const quint16 port = simulator.waitListening();
    QVERIFY(port != 0);

    QCOMPARE(camsim::test::simState(port).value(u"zoom"_s).toDouble(), 1.0);
    QCOMPARE(camsim::test::get(port, "/cgi-bin/ptzctrl.cgi?ptzcmd&right&24&20").status, 200);
    QVERIFY(camsim::test::simState(port).value(u"moving"_s).toBool());
    QTest::qWait(200);
    QCOMPARE(camsim::test::get(port, "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&24&20").status, 200);

    const QJsonObject stopped = camsim::test::simState(port);
    QVERIFY(stopped.value(u"pan"_s).toDouble() > 10.0); // 120°/s for at least 200 ms
    QCOMPARE(stopped.value(u"moving"_s).toBool(), false);
    // Only the two ptzctrl requests are counted; the simState reads in between add nothing to
    // "requests".
    QCOMPARE(stopped.value(u"requests"_s).toInt(), 2);
    QTest::qWait(100);
    // A further 100 ms later, pan is unchanged, so the stop held.
    QCOMPARE(camsim::test::simState(port).value(u"pan"_s), stopped.value(u"pan"_s));
}

void TestProcess::faultSwitches_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // 0: no answer
    QTest::addColumn<int>("latency");

    // Each row gives the expected status and a minimum delay in milliseconds. The latency row must
    // still answer 200, but only after 250 ms.
    QTest::newRow("status") << QStringList{u"--status"_s, u"500"_s} << 500 << 0;
    QTest::newRow("latency") << QStringList{u"--latency-ms"_s, u"250"_s} << 200 << 250;
    QTest::newRow("drop") << QStringList{u"--drop"_s} << 0 << 0;
}

void TestProcess::faultSwitches() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, latency);

    Simulator simulator(QStringList{u"--headless"_s, u"--port"_s, u"0"_s} + arguments);
    const quint16 port = simulator.waitListening();
    QVERIFY(port != 0);

    TestClient client(port);
    QVERIFY(client.waitConnected());
    QElapsedTimer clock;
    clock.start();
    // Sends the raw request over TestClient's own connection instead of using get.
    client.send("GET /cgi-bin/ptzctrl.cgi?ptzcmd&home HTTP/1.1\r\nConnection: close\r\n\r\n");
    // When no reply is expected, the wait is cut to 500 ms so the drop row ends quickly.
    const auto reply = client.nextReply(status == 0 ? 500ms : 5s);
    QCOMPARE(reply ? reply->status : 0, status);
    QVERIFY(clock.elapsed() >= latency);
    // A request is counted once whether it was answered late, answered with an error status or
    // dropped.
    QCOMPARE(camsim::test::simState(port).value(u"requests"_s).toInt(), 1);
}

void TestProcess::guarded() {
    Simulator simulator({u"--headless"_s, u"--port"_s, u"0"_s, u"--user"_s, u"kamera"_s,
                         u"--password"_s, u"s3cret"_s, u"--auth"_s, u"basic"_s});
    const quint16 port = simulator.waitListening();
    QVERIFY(port != 0);

    // The credentials are encoded in the Basic scheme as base64 of "user:password".
    const QByteArray token = "kamera:s3cret"_ba.toBase64();
    const QByteArray target = "/cgi-bin/ptzctrl.cgi?ptzcmd&right&24&20";
    // Without an Authorization header the reply is 401 with a Basic challenge naming the realm and
    // UTF-8 charset.
    const auto refused = camsim::test::get(port, target);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.header("WWW-Authenticate"),
             R"(Basic realm="tellvane-camsim", charset="UTF-8")"_ba);
    QCOMPARE(camsim::test::get(port, target, "Authorization: Basic " + token + "\r\n").status, 200);

    const QJsonObject state = camsim::test::simState(port);
    QVERIFY(state.value(u"moving"_s).toBool());
    QCOMPARE(state.value(u"requests"_s).toInt(), 2);
    // The refused request counts in both "requests" and "unauthorized"; the authorised one starts
    // the move.
    QCOMPARE(state.value(u"unauthorized"_s).toInt(), 1);

    QProcess &process = simulator.process();
    // The process is killed so all of its output can be read. Neither the password nor its encoded
    // token may appear anywhere in it.
    process.kill();
    QVERIFY(process.waitForFinished(5000));
    const QByteArray printed = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY(!printed.contains("s3cret"));
    QVERIFY(!printed.contains(token));
}

void TestProcess::snapshot_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");

    const QStringList login{u"--user"_s, u"kamera"_s, u"--password"_s,
                            u"s3cret"_s, u"--auth"_s, u"basic"_s};
    const QByteArray credentials = "Authorization: Basic " + "kamera:s3cret"_ba.toBase64() + "\r\n";
    // Without login options the snapshot is open, and --no-snapshot makes it answer 404.
    QTest::newRow("open") << QStringList() << QByteArray() << 200;
    QTest::newRow("login not given") << login << QByteArray() << 401;
    QTest::newRow("login given") << login << credentials << 200;
    QTest::newRow("switched off") << QStringList{u"--no-snapshot"_s} << QByteArray() << 404;
}

void TestProcess::snapshot() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);

    Simulator simulator(QStringList{u"--headless"_s, u"--port"_s, u"0"_s} + arguments);
    const quint16 port = simulator.waitListening();
    QVERIFY(port != 0);

    const auto reply = camsim::test::get(port, "/snapshot.jpg", headers);
    QCOMPARE(reply.status, status);
    // Only an answered snapshot has a body to check.
    if (status != 200)
        return;
    QCOMPARE(reply.header("Content-Type"), "image/jpeg"_ba);
    QImage image;
    QVERIFY(image.loadFromData(reply.body, "JPG"));
    QCOMPARE(image.size(), QSize(640, 360));
    // The drawn view: sky above the horizon, ground below it.
    const auto grey = [&image](int top, int bottom) {
        qint64 sum = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        }
        return double(sum) / ((bottom - top) * image.width());
    };
    // The band at rows 60 to 120 must differ from the band at 260 to 340 by more than 20 grey
    // levels.
    QVERIFY2(std::abs(grey(60, 120) - grey(260, 340)) > 20,
             qPrintable(u"%1 %2"_s.arg(grey(60, 120)).arg(grey(260, 340))));
}

void TestProcess::wrongArguments_data() {
    QTest::addColumn<QStringList>("arguments");

    // Every row must make the process refuse to start. Ranges are checked (port up to 65535,
    // status 100 to 599, latency not negative), and so are pairings of options.
    QTest::newRow("port too high") << QStringList{u"--port"_s, u"65536"_s};
    QTest::newRow("port not a number") << QStringList{u"--port"_s, u"eighty"_s};
    QTest::newRow("status too low") << QStringList{u"--status"_s, u"99"_s};
    QTest::newRow("status too high") << QStringList{u"--status"_s, u"600"_s};
    QTest::newRow("negative latency") << QStringList{u"--latency-ms"_s, u"-1"_s};
    QTest::newRow("listen not numeric") << QStringList{u"--listen"_s, u"300.1.2.3"_s};
    QTest::newRow("listen empty") << QStringList{u"--listen"_s, QString()};
    QTest::newRow("unknown option") << QStringList{u"--colour"_s};
    QTest::newRow("rtsp port too high") << QStringList{u"--rtsp-port"_s, u"65536"_s};
    // An RTSP port cannot be given together with --no-stream.
    QTest::newRow("rtsp port and no stream")
        << QStringList{u"--rtsp-port"_s, u"0"_s, u"--no-stream"_s};
    QTest::newRow("stray argument") << QStringList{u"8080"_s};
    QTest::newRow("beside without a height") << QStringList{u"--beside"_s, u"450"_s};
    QTest::newRow("beside without a window") << QStringList{u"--beside"_s, u"450x328"_s};
    QTest::newRow("user without password") << QStringList{u"--user"_s, u"kamera"_s};
    QTest::newRow("password without user") << QStringList{u"--password"_s, u"s3cret"_s};
    const QStringList login{u"--user"_s, u"kamera"_s, u"--password"_s, u"s3cret"_s};
    // "--user=" gives an empty user, which is refused even when a password is present.
    QTest::newRow("empty user") << QStringList{u"--user="_s, u"--password"_s, u"s3cret"_s};
    QTest::newRow("unknown scheme") << login + QStringList{u"--auth"_s, u"ntlm"_s};
    QTest::newRow("scheme without user") << QStringList{u"--auth"_s, u"basic"_s};
    // --nonce-uses is refused at 0, and also when combined with --auth basic.
    QTest::newRow("no nonce uses") << login + QStringList{u"--nonce-uses"_s, u"0"_s};
    QTest::newRow("nonce uses for basic")
        << login + QStringList{u"--auth"_s, u"basic"_s, u"--nonce-uses"_s, u"2"_s};
}

void TestProcess::wrongArguments() {
    QFETCH(QStringList, arguments);

    // No port is given, because the process must exit before it could listen.
    Simulator simulator(QStringList{u"--headless"_s} + arguments);
    QProcess &process = simulator.process();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Bad arguments must end in a normal exit with code 2, not a crash.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty()); // never listened
    const QByteArray message = process.readAllStandardError().trimmed();
    QVERIFY(!message.isEmpty());
    // The error is a single line after trimming, and it never echoes the password.
    QVERIFY(!message.contains('\n'));
    QVERIFY(!message.contains("s3cret"));
}

// A QCoreApplication is created because QProcess and QTest::qWait need an event loop, but no GUI
// is needed.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_camsim_process.moc"
