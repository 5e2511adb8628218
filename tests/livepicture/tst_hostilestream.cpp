#include "hostilertspserver.h"
#include "openwatch.h"
#include "streamtestsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryFile>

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

} // namespace

class TestHostileStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileServer_data();
    void hostileServer();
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

    QTest::newRow("garbage") << THostility::Garbage << TPictureState::Lost
                             << TPictureState::NoAnswer << 7000;
    QTest::newRow("garbage description") << THostility::GarbageDescription << TPictureState::Refused
                                         << TPictureState::Unreadable << 2000;
    QTest::newRow("flood") << THostility::Flood << TPictureState::Lost << TPictureState::NoAnswer
                           << 7000;
    QTest::newRow("huge picture") << THostility::HugePicture << TPictureState::Refused
                                  << TPictureState::TooLarge << 2000;
    QTest::newRow("stall") << THostility::Stall << TPictureState::Lost << TPictureState::NoAnswer
                           << 7000;
    QTest::newRow("file control") << THostility::FileControl << TPictureState::Lost
                                  << TPictureState::NoAnswer << 7000;
}

void TestHostileStream::hostileServer() {
    QFETCH(THostility, hostility);
    QFETCH(TPictureState::TKind, kind);
    QFETCH(TPictureState::TReason, reason);
    QFETCH(int, timeout);
    const QByteArray fileUrl = QUrl::fromLocalFile(FProbe.fileName()).toEncoded();
    THostileRtspServer server(hostility, hostility == THostility::FileControl ? fileUrl : "track1");
    TOpenWatch probe(FProbe.fileName());
    QVERIFY(probe.Watching());
    TStreamUnderTest stream;
    const qint64 residentBefore = ResidentBytes();
    stream->Open(server.Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), kind, timeout);
    QVERIFY2(stream->State().Reason == reason, qPrintable(stream->State().Detail));
    const qint64 growth = ResidentBytes() - residentBefore;
    QVERIFY2(growth < 50 << 20, qPrintable(QString::number(growth)));
    CheckClosesAtOnce(stream);
    if (hostility == THostility::FileControl) {
        // The named file is asked of the same server, never opened.
        QVERIFY(server.Requests.contains("SETUP " + fileUrl + " RTSP/1.0"));
        QVERIFY(!probe.Opened());
    }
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
