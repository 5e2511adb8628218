#include "rtspframing.h"
#include "streamrules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestStreamRules : public QObject {
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void credentialsStripped_data();
    void credentialsStripped();
    void reconnectDelays();
    void fittedSize_data();
    void fittedSize();
    void logThrottle();
    void framing_data();
    void framing();
    void headerSetAndSerialized();
};

namespace {

// An interleaved RTP packet of payload bytes.
QByteArray Frame(int payload) {
    const int length = 12 + payload;
    return QByteArray("$\0", 2) + char(length >> 8) + char(length) + "\x80\x60" +
           QByteArray(10 + payload, '\x01');
}

QByteArray Reply(const QByteArray &body) {
    return "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

struct TFramed {
    QList<QByteArray> Messages; // kind letter and bytes of each
    std::optional<QString> Failure;
    qsizetype FailedAfter = -1; // bytes fed when the failure came
};

TFramed Framed(const QByteArray &input, const QList<qsizetype> &cuts) {
    TRtspFraming framing;
    TFramed framed;
    qsizetype from = 0;
    for (qsizetype cut : cuts + QList<qsizetype>{input.size()}) {
        framed.Failure = framing.Feed(QByteArrayView(input).sliced(from, cut - from));
        from = cut;
        if (framed.Failure) {
            framed.FailedAfter = cut;
            break;
        }
        while (const std::optional<TRtspMessage> message = framing.Take())
            framed.Messages.append("FQR"[message->Kind] + message->Bytes);
    }
    return framed;
}

} // namespace

void TestStreamRules::address_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<bool>("polled");

    QTest::newRow("rtsp") << u"rtsp://127.0.0.1:554/1"_s << QString() << QString() << true
                          << "rtsp://127.0.0.1:554/1"_ba
                          << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("rtsp upper case")
        << u"RTSP://127.0.0.1/2"_s << QString() << QString() << true << "rtsp://127.0.0.1/2"_ba
        << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("snapshot") << u"http://127.0.0.1:8080/snapshot.jpg"_s << QString() << QString()
                              << true << "http://127.0.0.1:8080/snapshot.jpg"_ba
                              << "http,tcp"_ba << true;
    QTest::newRow("https snapshot") << u"https://[::1]/snapshot.jpg"_s << QString() << QString()
                                    << true << "https://[::1]/snapshot.jpg"_ba
                                    << "https,tls,tcp"_ba << true;
    // Delimiters in a login must not end the user, the password or the host.
    QTest::newRow("login encoded") << u"rtsp://127.0.0.1/1"_s << u"ad:min"_s << u"p@ss/w rd%"_s
                                   << true << "rtsp://ad%3Amin:p%40ss%2Fw%20rd%25@127.0.0.1/1"_ba
                                   << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("address login replaced") << u"rtsp://old:secret@127.0.0.1/1"_s << u"new"_s
                                            << u"pw"_s << true << "rtsp://new:pw@127.0.0.1/1"_ba
                                            << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("address login dropped without a user")
        << u"rtsp://old:secret@127.0.0.1/1"_s << QString() << QString() << true
        << "rtsp://127.0.0.1/1"_ba
        << "rtsp,rtp,udp,tcp"_ba << false;

    const QStringList refused = {u"file:///etc/passwd"_s,
                                 u"/etc/passwd"_s,
                                 u"ftp://127.0.0.1/picture.jpg"_s,
                                 u"concat:rtsp://127.0.0.1/1|file:///etc/passwd"_s,
                                 u"rtsps://127.0.0.1/1"_s,
                                 u"rtmp://127.0.0.1/live"_s,
                                 u"udp://127.0.0.1:5000"_s,
                                 u"pipe:0"_s,
                                 u"rtsp:///1"_s,
                                 u"rtsp://127.0.0.1 /1"_s,
                                 QString()};
    for (const QString &address : refused)
        QTest::newRow(qUtf8Printable(u"refused " + address))
            << address << QString() << QString() << false << QByteArray() << QByteArray() << false;
}

void TestStreamRules::address() {
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    const std::optional<TStreamAddress> checked = CheckStreamAddress(address, user, password);
    QCOMPARE(checked.has_value(), allowed);
    if (!checked)
        return;
    QTEST(checked->Url, "url");
    QTEST(checked->ProtocolWhitelist, "whitelist");
    QTEST(checked->Polled, "polled");
}

void TestStreamRules::credentialsStripped_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("stripped");

    QTest::newRow("opening") << "[tcp @ 0x55] Opening 'rtsp://admin:secret@127.0.0.1:554/1'"_ba
                             << "[tcp @ 0x55] Opening 'rtsp://127.0.0.1:554/1'"_ba;
    QTest::newRow("user only") << "http://admin@127.0.0.1/snapshot.jpg: 401"_ba
                               << "http://127.0.0.1/snapshot.jpg: 401"_ba;
    QTest::newRow("password with @ and :") << "rtsp://u:p@ss:w@127.0.0.1/1 failed"_ba
                                           << "rtsp://127.0.0.1/1 failed"_ba;
    QTest::newRow("no path") << "to rtsp://u:pw@127.0.0.1:554 refused"_ba
                             << "to rtsp://127.0.0.1:554 refused"_ba;
    QTest::newRow("two addresses")
        << "Redirecting rtsp://a:b@127.0.0.1/1 to rtsp://c:d@127.0.0.1/2"_ba
        << "Redirecting rtsp://127.0.0.1/1 to rtsp://127.0.0.1/2"_ba;
    QTest::newRow("no login") << "rtsp://127.0.0.1/1 a@b"_ba
                              << "rtsp://127.0.0.1/1 a@b"_ba;
    QTest::newRow("at in the path kept") << "http://127.0.0.1/a@b.jpg"_ba
                                         << "http://127.0.0.1/a@b.jpg"_ba;
    QTest::newRow("no address") << "Invalid data found"_ba
                                << "Invalid data found"_ba;
}

void TestStreamRules::credentialsStripped() {
    QFETCH(QByteArray, line);
    QTEST(WithoutCredentials(line), "stripped");
}

void TestStreamRules::reconnectDelays() {
    QList<std::chrono::milliseconds> delays;
    for (int failures = 0; failures < 7; ++failures)
        delays.append(ReconnectDelay(failures));
    const QList<std::chrono::milliseconds> expected = {1s, 2s, 4s, 8s, 10s, 10s, 10s};
    QCOMPARE(delays, expected);
    QCOMPARE(ReconnectDelay(1000), 10s);
}

void TestStreamRules::fittedSize_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("fitted");

    QTest::newRow("no target") << QSize(640, 360) << QSize() << QSize(640, 360);
    QTest::newRow("wider target") << QSize(640, 360) << QSize(800, 300) << QSize(533, 300);
    QTest::newRow("taller target") << QSize(640, 360) << QSize(320, 320) << QSize(320, 180);
    QTest::newRow("larger target") << QSize(640, 360) << QSize(1920, 1200) << QSize(1920, 1080);
    QTest::newRow("never below a pixel") << QSize(4096, 10) << QSize(100, 100) << QSize(100, 1);
}

void TestStreamRules::fittedSize() {
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QTEST(FittedFrameSize(source, target), "fitted");
}

void TestStreamRules::logThrottle() {
    using TClock = TLogThrottle::TClock;
    TLogThrottle throttle;
    const TClock::time_point start{};
    // A flood in the first second: the first few printed, the rest counted.
    int printed = 0;
    for (int line = 0; line < 1000; ++line) {
        const TLogThrottle::TTaken taken = throttle.Take(start + 1ms * line);
        printed += taken.Print;
        QCOMPARE(taken.Withheld, 0);
    }
    QCOMPARE(printed, TLogThrottle::kLinesPerMinute);
    QCOMPARE(throttle.Withheld(), 1000 - TLogThrottle::kLinesPerMinute);
    QVERIFY(!throttle.Take(start + 59s).Print);
    // A minute on: the count of the one before, and printing again.
    const TLogThrottle::TTaken next = throttle.Take(start + 61s);
    QVERIFY(next.Print);
    QCOMPARE(next.Withheld, 1001 - TLogThrottle::kLinesPerMinute);
    QCOMPARE(throttle.Withheld(), 0);
    QCOMPARE(throttle.Take(start + 200s).Withheld, 0);
}

void TestStreamRules::framing_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QString>("failure");
    // How many bytes may come before the failure does.
    QTest::addColumn<int>("failsBy");

    const QByteArray ok = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
    const QByteArray sdp = Reply("v=0\r\nm=video 0 RTP/AVP 96\r\n");
    const QByteArray request = "GET_PARAMETER rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 3\r\n\r\n";
    QTest::newRow("reply") << ok << QList<QByteArray>{'R' + ok} << QString() << -1;
    QTest::newRow("reply with body") << sdp << QList<QByteArray>{'R' + sdp} << QString() << -1;
    QTest::newRow("line feeds only")
        << "RTSP/1.0 404 Not Found\nCSeq: 1\n\n"_ba
        << QList<QByteArray>{"RRTSP/1.0 404 Not Found\nCSeq: 1\n\n"} << QString() << -1;
    QTest::newRow("request") << request << QList<QByteArray>{'Q' + request} << QString() << -1;
    QTest::newRow("frames among replies")
        << Frame(20) + ok + Frame(1400) + sdp
        << QList<QByteArray>{'F' + Frame(20), 'R' + ok, 'F' + Frame(1400), 'R' + sdp} << QString()
        << -1;
    QTest::newRow("replies past the bound after the first frame")
        << Frame(4) + Reply(QByteArray(60000, 'a')).repeated(6) << QList<QByteArray>{} << QString()
        << -1;

    QTest::newRow("binary") << "\x01\xfe garbage \x7f\r\n"_ba << QList<QByteArray>{}
                            << u"Not RTSP"_s << 1;
    QTest::newRow("lower case") << QByteArray(65536, 'x') << QList<QByteArray>{} << u"Not RTSP"_s
                                << 1;
    QTest::newRow("control byte in a header") << "RTSP/1.0 200 OK\r\nCSeq: 1\x01\r\n\r\n"_ba
                                              << QList<QByteArray>{} << u"Not RTSP"_s << 29;
    QTest::newRow("http") << "HTTP/1.1 200 OK\r\n\r\n"_ba << QList<QByteArray>{}
                          << u"Not an RTSP start line"_s << 19;
    QTest::newRow("empty start line")
        << "\r\nRTSP/1.0 200 OK\r\n\r\n"_ba << QList<QByteArray>{} << u"Not RTSP"_s << 2;
    QTest::newRow("header without colon")
        << "RTSP/1.0 200 OK\r\nCSeq 1\r\n\r\n"_ba << QList<QByteArray>{}
        << u"Not an RTSP header line"_s << 29;
    QTest::newRow("two gigabytes declared")
        << "RTSP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\n"_ba + QByteArray(1000, 'a')
        << QList<QByteArray>{} << u"A message declaring 2000000000 bytes"_s << 49;
    QTest::newRow("lengths that differ")
        << "RTSP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"_ba
        << QList<QByteArray>{} << u"Content-Length given twice"_s << 59;
    QTest::newRow("length no number")
        << "RTSP/1.0 200 OK\r\nContent-Length: 1e3\r\n\r\n"_ba << QList<QByteArray>{}
        << u"Content-Length is no number"_s << 42;
    QTest::newRow("frame of no RTP")
        << "$\0\0\x10\0"_ba + QByteArray(15, '\0') << QList<QByteArray>{}
        << u"An interleaved frame that is neither RTP nor RTCP"_s << 5;
    QTest::newRow("frame too short") << "$\0\0\x02\x80\x60"_ba << QList<QByteArray>{}
                                     << u"An interleaved frame of 2 bytes"_s << 4;
    QTest::newRow("endless line") << "RTSP/1.0 200 OK\r\nServer: "_ba + QByteArray(20000, 'a')
                                  << QList<QByteArray>{} << u"A line of more than 4096 bytes"_s
                                  << 4200;
    QTest::newRow("endless head") << "RTSP/1.0 200 OK\r\n"_ba +
                                         QByteArray("X-Filler: abcdefghij\r\n").repeated(1000)
                                  << QList<QByteArray>{}
                                  << u"A message head of more than 16384 bytes"_s << 16400;
    QTest::newRow("endless handshake")
        << Reply(QByteArray(60000, 'a')).repeated(6) << QList<QByteArray>{}
        << u"More than 262144 bytes of messages before the picture"_s << 5 * 60070;
}

void TestStreamRules::framing() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QString, failure);
    QFETCH(int, failsBy);
    // Whole, at every cut in two for the short ones, and a byte at a time.
    QList<QList<qsizetype>> splits = {{}};
    if (input.size() < 2048) {
        for (qsizetype cut = 1; cut < input.size(); ++cut)
            splits.append(QList<qsizetype>{cut});
    }
    QList<qsizetype> bytes;
    for (qsizetype cut = 1; cut < input.size(); ++cut)
        bytes.append(cut);
    splits.append(bytes);
    for (const QList<qsizetype> &cuts : splits) {
        const TFramed framed = Framed(input, cuts);
        const QString at = u"cut at %1 of %2"_s.arg(cuts.value(0)).arg(cuts.size());
        QVERIFY2(framed.Failure.has_value() == !failure.isEmpty(),
                 qPrintable(at + u": "_s + framed.Failure.value_or(u"no failure"_s)));
        if (failure.isEmpty()) {
            if (!messages.isEmpty())
                QCOMPARE(framed.Messages, messages);
            continue;
        }
        QVERIFY2(framed.Failure->startsWith(failure), qPrintable(*framed.Failure));
        if (cuts.size() > 1)
            QVERIFY2(framed.FailedAfter <= failsBy,
                     qPrintable(QString::number(framed.FailedAfter)));
    }
}

void TestStreamRules::headerSetAndSerialized() {
    TRtspFraming framing;
    QVERIFY(!framing.Feed("RTSP/1.0 302 Moved\r\nlocation: a\r\nCSeq: 4\r\nLocation: b\r\n"
                          "Content-Length: 2\r\n\r\nxy"));
    std::optional<TRtspMessage> message = framing.Take();
    QVERIFY(message);
    QCOMPARE(message->Status, 302);
    QCOMPARE(message->Values("Location"), (QList<QByteArray>{"a", "b"}));
    message->SetHeader("Location", "c");
    QCOMPARE(message->Serialized(),
             "RTSP/1.0 302 Moved\r\nLocation: c\r\nCSeq: 4\r\nContent-Length: 2\r\n\r\nxy"_ba);
    message->SetHeader("Authorization", "Basic eA==");
    QCOMPARE(message->Headers.last(), "Authorization: Basic eA=="_ba);
}

QTEST_APPLESS_MAIN(TestStreamRules)
#include "tst_streamrules.moc"
