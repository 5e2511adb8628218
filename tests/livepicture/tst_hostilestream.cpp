#include "hostilertspserver.h"
#include "openwatch.h"
#include "streamtestsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryFile>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Closing must never wait on the connection.
void CheckClosesAtOnce(TStreamUnderTest &stream) {
    QElapsedTimer closing;
    closing.start();
    stream->Close();
    QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(stream.Kind(), TPictureState::Closed);
}

// User and system time of every thread of this process.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestHostileStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileServer_data();
    void hostileServer();
    void garbageCostsNoTime();
    void junkIsSaidNotPrinted();
    void digestLogin();
    void redirect_data();
    void redirect();
    void closedWhileConnecting();
    void notAllowed_data();
    void notAllowed();

private:
    QTemporaryFile FProbe;
};

void TestHostileStream::initTestCase() {
    QVERIFY(FProbe.open());
    FProbe.write("not for the decoder");
    FProbe.flush();
}

void TestHostileStream::hostileServer_data() {
    QTest::addColumn<THostility>("hostility");
    QTest::addColumn<TPictureState::TKind>("kind");
    QTest::addColumn<TPictureState::TReason>("reason");
    QTest::addColumn<int>("timeout");
    // The most the peak of resident memory may grow meanwhile.
    QTest::addColumn<int>("growthMiB");

    // What cannot be RTSP is given up on at once, not at the frame timeout.
    QTest::newRow("garbage") << THostility::Garbage << TPictureState::Refused
                             << TPictureState::Unreadable << 2000 << 50;
    QTest::newRow("garbage description") << THostility::GarbageDescription << TPictureState::Refused
                                         << TPictureState::Unreadable << 2000 << 50;
    QTest::newRow("flood") << THostility::Flood << TPictureState::Refused
                           << TPictureState::Unreadable << 2000 << 50;
    QTest::newRow("huge description") << THostility::HugeDescription << TPictureState::Refused
                                      << TPictureState::Unreadable << 2000 << 20;
    QTest::newRow("huge picture") << THostility::HugePicture << TPictureState::Refused
                                  << TPictureState::TooLarge << 2000 << 50;
    QTest::newRow("stall") << THostility::Stall << TPictureState::Lost << TPictureState::NoAnswer
                           << 7000 << 50;
    QTest::newRow("file control") << THostility::FileControl << TPictureState::Lost
                                  << TPictureState::NoAnswer << 7000 << 50;
}

void TestHostileStream::hostileServer() {
    QFETCH(THostility, hostility);
    QFETCH(TPictureState::TKind, kind);
    QFETCH(TPictureState::TReason, reason);
    QFETCH(int, timeout);
    QFETCH(int, growthMiB);
    const QByteArray fileUrl = QUrl::fromLocalFile(FProbe.fileName()).toEncoded();
    THostileRtspServer server(hostility, hostility == THostility::FileControl ? fileUrl : "track1");
    TOpenWatch probe(FProbe.fileName());
    QVERIFY(probe.Watching());
    TStreamUnderTest stream;
    QVERIFY(ResetPeakResident());
    const qint64 residentBefore = ResidentBytes();
    stream->Open(server.Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), kind, timeout);
    QVERIFY2(stream->State().Reason == reason, qPrintable(stream->State().Detail));
    // A reconnect reads as much again: the peak stays where it was.
    if (hostility == THostility::HugeDescription)
        QTest::qWait(2500);
    const qint64 growth = PeakResidentBytes() - residentBefore;
    QVERIFY2(growth < qint64(growthMiB) << 20, qPrintable(QString::number(growth)));
    CheckClosesAtOnce(stream);
    if (hostility == THostility::FileControl) {
        // The named file is asked of the same server, never opened.
        QVERIFY(server.Requests.contains("SETUP " + fileUrl + " RTSP/1.0"));
        QVERIFY(!probe.Opened());
    }
}

void TestHostileStream::garbageCostsNoTime() {
    THostileRtspServer server(THostility::Garbage, "track1");
    TStreamUnderTest stream;
    const double before = CpuSeconds();
    stream->Open(server.Address(), {}, {});
    // The first attempt and the reconnects after one and two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(server.Connections >= 3, 6000);
    const double used = CpuSeconds() - before;
    QVERIFY2(used < 0.5, qPrintable(QString::number(used)));
    CheckClosesAtOnce(stream);
}

void TestHostileStream::junkIsSaidNotPrinted() {
    THostileRtspServer server(THostility::Junk, "track1");
    // A loaded machine may need a second attempt, each of a frame time-out:
    // the flood outlasts both.
    server.FloodMs = 30000;
    TStreamUnderTest stream;
    TStandardErrorCapture standardError;
    stream->Open(server.Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Refused, 20000);
    QCOMPARE(stream->State().Reason, TPictureState::Undecodable);
    QVERIFY(server.Requests.contains("PLAY " + server.Address().toUtf8() + " RTSP/1.0"));
    // The reconnects bring more of the same, still within the minute's lines.
    QTest::qWait(4000);
    CheckClosesAtOnce(stream);
    const QByteArray printed = standardError.Take();
    QVERIFY2(printed.count('\n') <= 6, printed.constData());
    QVERIFY2(printed.size() < 6000, printed.constData());
}

void TestHostileStream::digestLogin() {
    THostileRtspServer server(THostility::Digest, "track1");
    TStreamUnderTest stream;
    stream->Open(server.Address(), u"user"_s, u"password"_s);
    // Answered for the camera's own address, then sent from the start.
    const QByteArray address = server.Address().toUtf8();
    QTRY_VERIFY2_WITH_TIMEOUT(server.DigestAccepted.contains("PLAY " + address + " RTSP/1.0"),
                              server.DigestAccepted.join('\n').constData(), 3000);
    QCOMPARE(server.DigestAccepted.first(), "DESCRIBE " + address + " RTSP/1.0");
    QVERIFY(server.DigestAccepted.contains("SETUP " + address + "/track1 RTSP/1.0"));
    QCOMPARE(server.Requests.count("SETUP " + address + "/track1 RTSP/1.0"), 1);
    CheckClosesAtOnce(stream);
}

void TestHostileStream::redirect_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("another port") << u"127.0.0.1"_s;
    QTest::newRow("another address") << u"127.0.0.2"_s;
    QTest::newRow("the camera itself") << QString();
}

void TestHostileStream::redirect() {
    QFETCH(QString, address);
    THostileRtspServer server(THostility::Redirect, "track1");
    TRecordingServer elsewhere(QHostAddress(address.isEmpty() ? u"127.0.0.1"_s : address));
    QVERIFY(elsewhere.Listening());
    const QByteArray target =
        address.isEmpty() ? server.Origin().toUtf8() + "/2" : elsewhere.Address().toUtf8();
    server.RedirectTo = target;
    TStreamUnderTest stream;
    stream->Open(server.Address(), u"user"_s, u"password"_s);
    const QByteArray login = "Authorization: Basic " + server.Login.toBase64();
    if (address.isEmpty()) {
        // Followed, with the login, to the camera's own address.
        const auto described = [&] {
            return std::any_of(
                server.Heads.begin(), server.Heads.end(), [&](const QByteArray &head) {
                    return head.startsWith(QByteArray("DESCRIBE " + target + " RTSP/1.0")) &&
                           head.contains(login);
                });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(described(), server.Heads.join("\n---\n").constData(), 3000);
    } else {
        // Refused: the other host hears nothing at all, least of all the login.
        QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Refused, 3000);
        QCOMPARE(stream->State().Reason, TPictureState::NotAllowed);
        QVERIFY2(stream->State().Detail.contains(QString::fromUtf8(target)),
                 qPrintable(stream->State().Detail));
        QTest::qWait(200);
        QVERIFY2(!elsewhere.Received.contains("Authorization"), elsewhere.Received.constData());
        QVERIFY2(!elsewhere.Received.contains(server.Login.toBase64()),
                 elsewhere.Received.constData());
        QCOMPARE(elsewhere.Connections, 0);
    }
    CheckClosesAtOnce(stream);
}

void TestHostileStream::closedWhileConnecting() {
    THostileRtspServer server(THostility::Stall, "track1");
    TStreamUnderTest stream;
    stream->Open(server.Address(), {}, {});
    QCOMPARE(stream.Kind(), TPictureState::Connecting);
    QTest::qWait(200);
    CheckClosesAtOnce(stream);
}

void TestHostileStream::notAllowed_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << u"file://%1?%2"_s;
    QTest::newRow("ftp") << u"ftp://127.0.0.1:%2/%1"_s;
    QTest::newRow("concat") << u"concat:%1|rtsp://127.0.0.1:%2/1"_s;
    QTest::newRow("bare path") << u"%1?%2"_s;
}

void TestHostileStream::notAllowed() {
    QFETCH(QString, address);
    // Whatever it names must stay untouched: the file, and a server where it points.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    TOpenWatch probe(FProbe.fileName());
    QVERIFY(probe.Watching());
    TStreamUnderTest stream;
    stream->Open(address.arg(FProbe.fileName()).arg(listener.serverPort()), u"user"_s,
                 u"password"_s);
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Refused, 1000);
    QCOMPARE(stream->State().Reason, TPictureState::NotAllowed);
    QVERIFY(*stream.Notes > 0);
    QTest::qWait(100);
    QVERIFY(!listener.hasPendingConnections());
    QVERIFY(!probe.Opened());
    CheckClosesAtOnce(stream);
}

QTEST_GUILESS_MAIN(TestHostileStream)
#include "tst_hostilestream.moc"
