#include "streamtestsupport.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

QByteArray Jpeg(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return data;
}

// /snapshot.jpg on 127.0.0.1, one request per connection, with an optional
// Basic login.
class TSnapshotServer : public QObject {
public:
    explicit TSnapshotServer(QByteArray login = {})
        : FLogin(std::move(login)) {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, &TSnapshotServer::Accept);
    }
    QString Address() const {
        return u"http://127.0.0.1:"_s + QString::number(FServer.serverPort()) + u"/snapshot.jpg"_s;
    }
    QByteArray Picture = Jpeg({320, 240});
    int Requests = 0;

private:
    void Accept() {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Read(QTcpSocket *socket) {
        QByteArray &pending = FPending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        ++Requests;
        const bool allowed =
            FLogin.isEmpty() ||
            pending.contains(QByteArray("Authorization: Basic " + FLogin.toBase64()));
        FPending.remove(socket);
        if (allowed)
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                          QByteArray::number(Picture.size()) + "\r\nConnection: close\r\n\r\n" +
                          Picture);
        else
            socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                          "realm=\"camera\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QByteArray FLogin;
    QHash<QTcpSocket *, QByteArray> FPending;
};

} // namespace

class TestSnapshotStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void polledInTurn();
    void login_data();
    void login();
    void refused_data();
    void refused();
};

void TestSnapshotStream::initTestCase() {
    // Like the camera's commands, pictures never go through a proxy of the
    // environment; this one leads nowhere.
    qputenv("http_proxy", "http://127.0.0.1:9");
}

void TestSnapshotStream::polledInTurn() {
    TSnapshotServer server;
    TStreamUnderTest stream;
    stream->Open(server.Address(), {}, {});
    QTRY_VERIFY_WITH_TIMEOUT(!stream.Latest().isNull(), 2000);
    QCOMPARE(stream.Kept.size(), QSize(320, 240));
    QCOMPARE(stream.Kind(), TPictureState::Playing);
    // Only a new picture is a new frame.
    QVERIFY(stream->TakeFrame().isNull());

    // Again and again; a new size midway goes on.
    const int requests = server.Requests;
    server.Picture = Jpeg({640, 480});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Latest().size(), QSize(640, 480), 3000);
    QVERIFY(server.Requests > requests);
    stream->SetTargetSize({320, 320});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Latest().size(), QSize(320, 240), 3000);
    QCOMPARE(stream.Kind(), TPictureState::Playing);
}

void TestSnapshotStream::login_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<TPictureState::TKind>("kind");
    QTest::newRow("right") << u"pa:ss@1"_s << TPictureState::Playing;
    QTest::newRow("wrong") << u"wrong"_s << TPictureState::Refused;
}

void TestSnapshotStream::login() {
    QFETCH(QString, password);
    QFETCH(TPictureState::TKind, kind);
    TSnapshotServer server("viewer:pa:ss@1");
    TStreamUnderTest stream;
    stream->Open(server.Address(), u"viewer"_s, password);
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), kind, 2000);
    if (kind == TPictureState::Refused) {
        QCOMPARE(stream->State().Reason, TPictureState::LoginRefused);
        QVERIFY(!stream->State().Detail.contains(password));
    }
}

void TestSnapshotStream::refused_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<TPictureState::TReason>("reason");
    QTest::newRow("not a picture")
        << QByteArray("\xff\xd8 no picture here", 19).repeated(100) << TPictureState::Unreadable;
    QTest::newRow("too wide") << Jpeg({4097, 8}) << TPictureState::TooLarge;
}

void TestSnapshotStream::refused() {
    QFETCH(QByteArray, picture);
    QFETCH(TPictureState::TReason, reason);
    TSnapshotServer server;
    server.Picture = picture;
    TStreamUnderTest stream;
    stream->Open(server.Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Refused, 2000);
    QVERIFY2(stream->State().Reason == reason, qPrintable(stream->State().Detail));
    QVERIFY(stream->TakeFrame().isNull());
}

QTEST_GUILESS_MAIN(TestSnapshotStream)
#include "tst_snapshotstream.moc"
