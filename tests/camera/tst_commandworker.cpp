#include "cameratest.h"
#include "httpclient.h"

#include <QDir>
#include <QFile>

#include <system_error>

using namespace Qt::StringLiterals;

namespace {
// After the sentinel has reached the camera, the worker has finished
// everything queued before it, error lines included.
const QString kSentinel = u"/sentinel"_s;

qsizetype openDescriptors() {
    return QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size();
}

QStringList threadIds() {
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// How often these threads have gone to sleep: each time is one wake-up.
long long sleepsOf(const QStringList &threads) {
    long long sleeps = 0;
    for (const QString &thread : threads) {
        QFile status(u"/proc/self/task/"_s + thread + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sleeps += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return sleeps;
}
} // namespace

// The worker on its own, as the camera drives it; a camera without a host
// stands in as the owner that collects the error lines.
class TestCommandWorker : public QObject {
    Q_OBJECT

private slots:
    void burstArrivesInPushOrderEachOnce();
    void urlPushedDuringGetFollowsIt();
    void pushesDuringGetWakeNoThread();
    void slotTakenOnceSentIsFreeAgain();
    void storedPresetIsTheCommandsOwn();
    void stopWhileIdleEndsAtOnce();
    void stopSendsEveryQueuedUrlFirst();
    void noOwnerDropsFailuresAndGoesOn();
    void requestIsPlainGetThatAsksToClose();
    void requestTargetIsSentAsBuilt_data();
    void requestTargetIsSentAsBuilt();
    void replyOutcome_data();
    void replyOutcome();
    void redirects_data();
    void redirects();
    void redirectToAnotherCamera();
    void outcomeSaysWhetherTheCameraAnswered_data();
    void outcomeSaysWhetherTheCameraAnswered();
    void refusedConnectionFailsEachUrl();
    void everyConnectionIsClosed();
};

void TestCommandWorker::burstArrivesInPushOrderEachOnce() {
    TFakeCamera camera;
    THttpCommandThread worker(nullptr);
    QByteArrayList pushed;
    for (int i = 0; i < 300; ++i) {
        pushed.append("/cgi-bin/ptzctrl.cgi?ptzcmd&poscall&" + QByteArray::number(i));
        worker.Push(commandTo(camera, QString::fromLatin1(pushed.last())));
    }
    QVERIFY(camera.waitForRequests(300, kArrival));
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
    QCOMPARE(targetsOf(camera.requests()), pushed);
}

void TestCommandWorker::urlPushedDuringGetFollowsIt() {
    TFakeCamera camera;
    camera.queueAnswer(TFakeAnswer().after(300ms));
    THttpCommandThread worker(nullptr);
    worker.Push(commandTo(camera, u"/first"_s));
    QVERIFY(camera.waitForRequests(1, kArrival));
    worker.Push(commandTo(camera, u"/second"_s));
    QVERIFY(camera.waitForRequests(2, kArrival));
    const QList<TFakeRequest> requests = camera.requests();
    QCOMPARE(targetsOf(requests), QByteArrayList({"/first", "/second"}));
    // Right after the first answer, not after some wait of its own.
    QVERIFY(requests[1].arrival - requests[0].arrival < 2s);
}

void TestCommandWorker::pushesDuringGetWakeNoThread() {
    TFakeCamera camera;
    camera.queueAnswer(TFakeAnswer().after(2500ms));
    const QStringList before = threadIds();
    THttpCommandThread worker(nullptr);
    worker.Push(commandTo(camera, u"/first"_s));
    QVERIFY(camera.waitForRequests(1, kArrival));
    // The worker's threads: it and the one that would rescue a stop.
    QStringList threads = threadIds();
    for (const QString &thread : before)
        threads.removeOne(thread);
    QVERIFY(!threads.isEmpty());
    const long long sleeps = sleepsOf(threads);
    constexpr int kPushes = 50;
    for (int i = 0; i < kPushes; ++i) {
        worker.PushLatest(MotionCommand(PanTiltRight, camera.url(QString()), u"/moving"_s));
        worker.Push(commandTo(camera, u"/preset/"_s + QString::number(i)));
        QThread::msleep(1);
    }
    const long long woken = sleepsOf(threads) - sleeps;
    // Still inside the first command: only its answer is the worker's to wait for.
    QCOMPARE(camera.requests().size(), 1);
    QVERIFY2(woken < kPushes / 5, qPrintable(u"woken %1 times"_s.arg(woken)));
    worker.SetCutOff(std::chrono::steady_clock::now());
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
}

void TestCommandWorker::slotTakenOnceSentIsFreeAgain() {
    TFakeCamera camera;
    camera.queueAnswer(TFakeAnswer().after(300ms));
    THttpCommandThread worker(nullptr);
    worker.PushLatest(MotionCommand(PanTiltRight, camera.url(QString()), u"/moving"_s));
    QVERIFY(camera.waitForRequests(1, kArrival));
    // The one in flight is gone from the queue: the next takes a new place.
    worker.PushLatest(MotionCommand(PanTiltRight, camera.url(QString()), u"/faster"_s));
    worker.Push(commandTo(camera, u"/preset"_s));
    worker.PushLatest(MotionCommand(PanTiltStop, camera.url(QString()), u"/stop"_s));
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
    QCOMPARE(targetsOf(camera.requests()), QByteArrayList({"/moving", "/stop", "/preset"}));
}

void TestCommandWorker::storedPresetIsTheCommandsOwn() {
    TFakeCamera camera;
    camera.queueAnswer(TFakeAnswer::status(200));
    camera.queueAnswer(TFakeAnswer::status(200));
    camera.queueAnswer(TFakeAnswer::status(404));
    TCamera owner{QString()};
    THttpCommandThread worker(&owner);
    // Only a store that the camera answered with success counts, whatever the URL reads.
    worker.Push(commandTo(camera, u"/cgi-bin/ptzctrl.cgi?ptzcmd&posset&3"_s));
    worker.Push({camera.url(QString()), u"/stored"_s, TCameraCommand::StorePreset, {}, 7});
    worker.Push({camera.url(QString()), u"/refused"_s, TCameraCommand::StorePreset, {}, 8});
    worker.Push(commandTo(camera, kSentinel));
    QVERIFY(camera.waitForRequests(4, kArrival));
    QList<int> stored;
    owner.FetchStoredPresets(&stored);
    QCOMPARE(stored, QList<int>{7});
}

void TestCommandWorker::stopWhileIdleEndsAtOnce() {
    THttpCommandThread worker(nullptr);
    QVERIFY(worker.Running());
    worker.RequestStop();
    QVERIFY(worker.JoinUntil(std::chrono::steady_clock::now() + kArrival));
}

void TestCommandWorker::stopSendsEveryQueuedUrlFirst() {
    TFakeCamera camera;
    camera.setDefaultAnswer(TFakeAnswer().after(20ms));
    THttpCommandThread worker(nullptr);
    QByteArrayList pushed;
    for (int i = 0; i < 10; ++i) {
        pushed.append("/queued/" + QByteArray::number(i));
        worker.Push(commandTo(camera, QString::fromLatin1(pushed.last())));
    }
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
    // The wait returned only after the last of them was answered.
    QCOMPARE(targetsOf(camera.requests()), pushed);
}

void TestCommandWorker::noOwnerDropsFailuresAndGoesOn() {
    TFakeCamera camera;
    camera.queueAnswer(TFakeAnswer::status(404));
    TRefusedPort refused;
    THttpCommandThread worker(nullptr);
    worker.Push({u"http://"_s + refused.host(), u"/refused"_s});
    worker.Push(commandTo(camera, u"/missing"_s));
    worker.Push(commandTo(camera, kSentinel));
    QVERIFY(camera.waitForRequests(2, kArrival));
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
    QCOMPARE(targetsOf(camera.requests()), QByteArrayList({"/missing", "/sentinel"}));
}

void TestCommandWorker::requestIsPlainGetThatAsksToClose() {
    TFakeCamera camera;
    THttpCommandThread worker(nullptr);
    worker.Push(
        MotionCommand(PanTiltUp, camera.url(QString()), u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    QVERIFY(camera.waitForRequests(1, kArrival));
    const TFakeRequest request = camera.requests().first();
    QCOMPARE(request.line, "GET /cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2 HTTP/1.1");
    QCOMPARE(request.header("Host"), camera.host().toLatin1());
    QCOMPARE(request.header("Connection"), "close");
    // No credentials, no body, nothing meant for a proxy.
    QCOMPARE(request.headers.size(), 2);
}

void TestCommandWorker::requestTargetIsSentAsBuilt_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("command") << u"/cgi-bin/ptzctrl.cgi?ptzcmd&zoomin&2"_s;
    QTest::newRow("dot segments") << u"/cgi-bin/../x.cgi?cmd&./&.."_s;
    QTest::newRow("escapes stay escaped") << u"/cgi-bin/x.cgi?cmd&a%2Fb&%41"_s;
    QTest::newRow("plain UTF-8") << u"/cgi-bin/x.cgi?cmd&Zoom\u00fcberblick"_s;
    QTest::newRow("reserved characters") << u"/cgi-bin/x.cgi?a=b+c&d;e&f,g"_s;
}

void TestCommandWorker::requestTargetIsSentAsBuilt() {
    QFETCH(QString, target);
    TFakeCamera camera;
    THttpCommandThread worker(nullptr);
    worker.Push(commandTo(camera, target));
    QVERIFY(camera.waitForRequests(1, kArrival));
    QCOMPARE(camera.requests().first().target(), target.toUtf8());
}

void TestCommandWorker::replyOutcome_data() {
    QTest::addColumn<TFakeAnswer>("answer");
    QTest::addColumn<QString>("message"); // empty: success

    QTest::newRow("200") << TFakeAnswer::status(200) << QString();
    QTest::newRow("HTTP/1.0 200") << TFakeAnswer::raw("HTTP/1.0 200 OK\r\n\r\n") << QString();
    QTest::newRow("status line, then close") << TFakeAnswer::raw("HTTP/1.1 200 OK") << QString();
    QTest::newRow("200 with a large body")
        << TFakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\n\r\n" +
                            QByteArray(16 * 1024 * 1024, 'x'))
        << QString();
    QTest::newRow("404") << TFakeAnswer::status(404) << u"Unexpected response status code: 404"_s;
    QTest::newRow("401") << TFakeAnswer::status(401) << u"Unexpected response status code: 401"_s;
    QTest::newRow("204") << TFakeAnswer::status(204) << u"Unexpected response status code: 204"_s;
    QTest::newRow("500 with a huge reason")
        << TFakeAnswer::raw("HTTP/1.1 500 " + QByteArray(1024 * 1024, 'r') + "\r\n\r\n")
        << u"Unexpected response status code: 500"_s;
    QTest::newRow("not HTTP") << TFakeAnswer::raw("FTP/1.0 200 OK\r\n\r\n")
                              << u"Invalid protocol version in response: \"FTP/1.0\""_s;
    QTest::newRow("lower-case http") << TFakeAnswer::raw("http/1.1 200 OK\r\n\r\n")
                                     << u"Invalid protocol version in response: \"http/1.1\""_s;
    QTest::newRow("status with a leading zero")
        << TFakeAnswer::raw("HTTP/1.1 0200 OK\r\n\r\n") << u"Invalid response status code: 0200"_s;
    QTest::newRow("bytes without a line end")
        << TFakeAnswer::raw("garbage") << u"Invalid protocol version in response: \"garbage\""_s;
    QTest::newRow("status not a number")
        << TFakeAnswer::raw("HTTP/1.1 abc OK\r\n\r\n") << u"Invalid response status code: abc"_s;
    QTest::newRow("no status") << TFakeAnswer::raw("HTTP/1.1\r\n\r\n")
                               << u"Invalid response status code: "_s;
    QTest::newRow("close before the status line")
        << TFakeAnswer::close() << u"Error reading data from socket"_s;
    QTest::newRow("reset before the status line")
        << TFakeAnswer::reset() << u"Error reading data from socket"_s;
    QTest::newRow("late 404") << TFakeAnswer::status(404).after(100ms)
                              << u"Unexpected response status code: 404"_s;
    QTest::newRow("100 Continue, then 200")
        << TFakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n") << QString();
    QTest::newRow("two interim replies, then 200")
        << TFakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
                            "Link: </a>\r\n\r\nHTTP/1.1 200 OK\r\n\r\n")
        << QString();
    QTest::newRow("100 Continue, then 404")
        << TFakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n")
        << u"Unexpected response status code: 404"_s;
    QTest::newRow("100 Continue, then close")
        << TFakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\n") << u"Error reading data from socket"_s;
    QTest::newRow("101") << TFakeAnswer::raw("HTTP/1.1 101 Switching Protocols\r\n\r\n")
                         << u"Unexpected response status code: 101"_s;
}

void TestCommandWorker::replyOutcome() {
    QFETCH(TFakeAnswer, answer);
    QFETCH(QString, message);
    TFakeCamera camera;
    camera.queueAnswer(answer);
    TCamera owner{QString()};
    THttpCommandThread worker(&owner);
    worker.Push(
        MotionCommand(PanTiltUp, camera.url(QString()), u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    worker.Push(commandTo(camera, kSentinel));
    QVERIFY(camera.waitForRequests(2, kArrival));
    QStringList lines;
    owner.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), message.isNull() ? QStringList() : QStringList{message});
}

void TestCommandWorker::redirects_data() {
    QTest::addColumn<QList<TFakeAnswer>>("answers");
    QTest::addColumn<QByteArrayList>("targets"); // every request the camera sees
    QTest::addColumn<QString>("message");        // empty: success

    for (const int code : {301, 302, 303, 307, 308}) {
        QTest::addRow("%d", code) << QList{TFakeAnswer::redirect(code, "/cgi-bin/final")}
                                  << QByteArrayList{"/cgi-bin/start", "/cgi-bin/final"}
                                  << QString();
    }
    QTest::newRow("relative") << QList{TFakeAnswer::redirect(302, "next?x=1")}
                              << QByteArrayList{"/cgi-bin/start", "/cgi-bin/next?x=1"} << QString();
    QTest::newRow("dot segments resolved") << QList{TFakeAnswer::redirect(302, "../up")}
                                           << QByteArrayList{"/cgi-bin/start", "/up"} << QString();
    QTest::newRow("space escaped") << QList{TFakeAnswer::redirect(302, "/a b")}
                                   << QByteArrayList{"/cgi-bin/start", "/a%20b"} << QString();
    QTest::newRow("huge header before Location")
        << QList{TFakeAnswer::raw("HTTP/1.1 302 Found\r\nX-Filler: " +
                                  QByteArray(1024 * 1024, 'f') + "\r\nLocation: /next\r\n\r\n")}
        << QByteArrayList{"/cgi-bin/start", "/next"} << QString();
    QTest::newRow("then 404") << QList{TFakeAnswer::redirect(302, "/b"), TFakeAnswer::status(404)}
                              << QByteArrayList{"/cgi-bin/start", "/b"}
                              << u"Unexpected response status code: 404"_s;
    QTest::newRow("no Location") << QList{TFakeAnswer::raw("HTTP/1.1 302 Found\r\n\r\n")}
                                 << QByteArrayList{"/cgi-bin/start"}
                                 << u"Unexpected response status code: 302"_s;
    QTest::newRow("to another protocol")
        << QList{TFakeAnswer::redirect(302, "ftp://127.0.0.1/x")}
        << QByteArrayList{"/cgi-bin/start"} << u"Unsupported protocol: \"ftp\""_s;
    QTest::newRow("folded Location")
        << QList{TFakeAnswer::raw(
               "HTTP/1.1 302 Found\r\nLocation: /good\r\nX-Foo: bar\r\n Location: /evil\r\n\r\n")}
        << QByteArrayList{"/cgi-bin/start"}
        << u"Malformed header line in response: \" Location: /evil\""_s;
    QTest::newRow("space before the colon")
        << QList{TFakeAnswer::raw("HTTP/1.1 302 Found\r\nLocation : /evil\r\n\r\n")}
        << QByteArrayList{"/cgi-bin/start"}
        << u"Malformed header line in response: \"Location : /evil\""_s;
    QTest::newRow("Location of 20 KB")
        << QList{TFakeAnswer::redirect(302, "/" + QByteArray(20 * 1024, 'a'))}
        << QByteArrayList{"/cgi-bin/start"} << u"Header line in response longer than 16384 bytes"_s;
    QTest::newRow("to a scheme without slashes")
        << QList{TFakeAnswer::redirect(302, "data:text/plain,hi")}
        << QByteArrayList{"/cgi-bin/start"} << u"Unsupported protocol: \"data\""_s;
    QTest::newRow("Location with a NUL")
        << QList{TFakeAnswer::raw("HTTP/1.1 302 Found\r\nLocation: /a" + QByteArray(1, '\0') +
                                  "b\r\n\r\n")}
        << QByteArrayList{"/cgi-bin/start"} << u"Invalid URL: \"/a\\x00b\""_s;
    QTest::newRow("close inside the headers")
        << QList{TFakeAnswer::raw("HTTP/1.1 302 Found\r\nLocation: /b\r\n")}
        << QByteArrayList{"/cgi-bin/start"} << u"Error reading data from socket"_s;

    for (const int hops : {16, 17}) {
        QList<TFakeAnswer> answers;
        QByteArrayList targets{"/cgi-bin/start"};
        for (int hop = 1; hop <= hops; ++hop) {
            targets.append("/hop/" + QByteArray::number(hop));
            answers.append(TFakeAnswer::redirect(302, targets.last()));
        }
        // The 17th redirect is not followed.
        if (hops == 17)
            targets.removeLast();
        QTest::addRow("%d redirects", hops)
            << answers << targets
            << (hops == 16 ? QString() : u"Maximum allowed redirects reached : 17"_s);
    }
}

void TestCommandWorker::redirects() {
    QFETCH(QList<TFakeAnswer>, answers);
    QFETCH(QByteArrayList, targets);
    QFETCH(QString, message);
    TFakeCamera camera;
    for (const TFakeAnswer &answer : answers)
        camera.queueAnswer(answer);
    TCamera owner{QString()};
    THttpCommandThread worker(&owner);
    worker.Push(commandTo(camera, u"/cgi-bin/start"_s));
    worker.Push(commandTo(camera, kSentinel));
    QVERIFY(camera.waitForRequests(targets.size() + 1, kArrival));
    QStringList lines;
    owner.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), message.isNull() ? QStringList() : QStringList{message});
    QCOMPARE(targetsOf(camera.requests()), targets + QByteArrayList{kSentinel.toLatin1()});
}

void TestCommandWorker::redirectToAnotherCamera() {
    TFakeCamera first;
    TFakeCamera second;
    first.queueAnswer(TFakeAnswer::redirect(307, second.url(u"/there?x"_s).toLatin1()));
    TCamera owner{QString()};
    THttpCommandThread worker(&owner);
    worker.Push(commandTo(first, u"/here"_s));
    QVERIFY(second.waitForRequests(1, kArrival));
    const TFakeRequest request = second.requests().first();
    QCOMPARE(request.line, "GET /there?x HTTP/1.1");
    QCOMPARE(request.header("Host"), second.host().toLatin1());
    worker.RequestStop();
    worker.Join();
    QVERIFY(!worker.Running());
    QCOMPARE(fetchErrors(owner, 0), QStringList());
}

void TestCommandWorker::outcomeSaysWhetherTheCameraAnswered_data() {
    QTest::addColumn<TFakeAnswer>("answer");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("answered");
    QTest::newRow("200") << TFakeAnswer::status(200) << false << true;
    QTest::newRow("404") << TFakeAnswer::status(404) << true << true;
    QTest::newRow("not HTTP") << TFakeAnswer::raw("FTP/1.0 200 OK\r\n\r\n") << true << true;
    QTest::newRow("redirect, then close")
        << TFakeAnswer::raw("HTTP/1.1 302 Found\r\nLocation: /b\r\n") << true << true;
    QTest::newRow("close before the status line") << TFakeAnswer::close() << true << false;
    QTest::newRow("reset before the status line") << TFakeAnswer::reset() << true << false;
}

void TestCommandWorker::outcomeSaysWhetherTheCameraAnswered() {
    QFETCH(TFakeAnswer, answer);
    QFETCH(bool, failed);
    QFETCH(bool, answered);
    TFakeCamera camera;
    camera.queueAnswer(answer);
    THttpClient client;
    const THttpOutcome outcome = client.Get(camera.url(u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    QCOMPARE(outcome.error.has_value(), failed);
    QCOMPARE(outcome.answered, answered);

    TRefusedPort refused;
    const THttpOutcome refusal = client.Get(u"http://"_s + refused.host() + u"/x"_s);
    QVERIFY(refusal.error);
    QVERIFY(!refusal.answered);
    QVERIFY(!client.Get(u"http://[::1/x"_s).answered);
}

void TestCommandWorker::refusedConnectionFailsEachUrl() {
    TRefusedPort refused;
    TFakeCamera camera;
    TCamera owner{QString()};
    THttpCommandThread worker(&owner);
    for (int i = 0; i < 3; ++i)
        worker.Push(MotionCommand(PanTiltUp, u"http://"_s + refused.host(),
                                  u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    worker.Push(commandTo(camera, kSentinel));
    QVERIFY(camera.waitForRequests(1, kArrival));
    const QString refusal = u"Connect to %1 failed: %2"_s.arg(
        refused.host(), QString::fromStdString(std::system_category().message(ECONNREFUSED)));
    QStringList lines;
    owner.FetchErrors(&lines);
    QCOMPARE(messagesOf(lines), QStringList({refusal, refusal, refusal}));
}

void TestCommandWorker::everyConnectionIsClosed() {
    TFakeCamera camera;
    const qsizetype before = openDescriptors();
    {
        THttpCommandThread worker(nullptr);
        for (int i = 0; i < 200; ++i)
            worker.Push(MotionCommand(PanTiltStop, camera.url(QString()),
                                      u"/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2"_s));
        worker.RequestStop();
        worker.Join();
        QVERIFY(!worker.Running());
    }
    QCOMPARE(camera.requests().size(), 200);
    // A few may still be closing on the camera's side; a leak would be 200.
    QCOMPARE_LT(openDescriptors() - before, 5);
}

QTEST_GUILESS_MAIN(TestCommandWorker)
#include "tst_commandworker.moc"
