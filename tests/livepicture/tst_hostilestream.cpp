#include "openwatch.h"
#include "streamtestsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

enum class THostility { Garbage, GarbageDescription, Flood, HugePicture, Stall, FileControl };

// An RTSP server on 127.0.0.1 that answers as no camera should.
class THostileRtspServer : public QObject {
public:
    THostileRtspServer(THostility hostility, QByteArray control)
        : FHostility(hostility)
        , FControl(std::move(control)) {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, &THostileRtspServer::Accept);
    }
    QString Address() const {
        return u"rtsp://127.0.0.1:"_s + QString::number(FServer.serverPort()) + u"/1"_s;
    }
    QList<QByteArray> Requests;

private:
    void Accept() {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            if (FHostility == THostility::Flood) {
                FFlooding.start();
                connect(socket, &QTcpSocket::bytesWritten, socket,
                        [this, socket] { Flood(socket); });
                Flood(socket);
            }
        }
    }

    // Endless header lines that never end the reply, for a bounded time.
    void Flood(QTcpSocket *socket) {
        if (FFlooding.elapsed() < 8000 && socket->bytesToWrite() < 65536)
            socket->write(QByteArray(65536, 'x').replace(80, 2, "\r\n"));
    }

    void Read(QTcpSocket *socket) {
        FPending += socket->readAll();
        if (FHostility == THostility::Garbage) {
            socket->write("\x01\xfe garbage \x7f\r\n\xff\xff\r\n\r\n");
            return;
        }
        if (FHostility == THostility::Stall || FHostility == THostility::Flood)
            return;
        for (qsizetype end; (end = FPending.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray request = FPending.left(end);
            FPending.remove(0, end + 4);
            Requests.append(request.left(request.indexOf("\r\n")));
            Answer(socket, request);
        }
    }

    void Answer(QTcpSocket *socket, const QByteArray &request) {
        QByteArray sequence;
        for (const QByteArray &line : request.split('\n'))
            if (line.toLower().startsWith("cseq:"))
                sequence = line.mid(5).trimmed();
        QByteArray headers = "RTSP/1.0 200 OK\r\nCSeq: " + sequence + "\r\n";
        QByteArray body;
        if (request.startsWith("OPTIONS")) {
            headers += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n";
        } else if (request.startsWith("DESCRIBE") && FHostility == THostility::GarbageDescription) {
            body = QByteArray("\x01\xfe\r\nm=\xff\x7f\0garbage\r\n", 19).repeated(50);
            headers += "Content-Type: application/sdp\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n";
        } else if (request.startsWith("DESCRIBE")) {
            body = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=hostile\r\nc=IN IP4 127.0.0.1\r\n"
                   "t=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
            if (FHostility == THostility::HugePicture)
                body += "a=framesize:96 100000-100000\r\n";
            body += "a=control:" + FControl + "\r\n";
            headers += "Content-Type: application/sdp\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n";
        } else if (request.startsWith("SETUP")) {
            headers += "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 1\r\n";
        } else {
            headers += "Session: 1\r\n";
        }
        socket->write(headers + "\r\n" + body);
    }

    QTcpServer FServer;
    THostility FHostility;
    QByteArray FControl;
    QByteArray FPending;
    QElapsedTimer FFlooding;
};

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
