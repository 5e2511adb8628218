#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

// Junk: a sound handshake, then RTP packets of random payload.
// HugeDescription: a DESCRIBE reply declaring 2 GB, then flooding its body.
// Redirect: a Basic login asked for, then DESCRIBE redirected to RedirectTo.
// Digest: a Digest login (MD5, no qop) asked for on every request but OPTIONS.
enum class THostility {
    Garbage,
    GarbageDescription,
    Flood,
    HugePicture,
    Stall,
    FileControl,
    Junk,
    HugeDescription,
    Redirect,
    Digest
};

// An RTSP server on loopback that answers as no camera should.
class THostileRtspServer : public QObject {
public:
    THostileRtspServer(THostility hostility, QByteArray control,
                       const QHostAddress &address = QHostAddress::LocalHost)
        : FHostility(hostility)
        , FControl(std::move(control)) {
        FServer.listen(address, 0);
        connect(&FServer, &QTcpServer::newConnection, this, &THostileRtspServer::Accept);
    }
    QString Origin() const {
        return QStringLiteral("rtsp://") + FServer.serverAddress().toString() + u':' +
               QString::number(FServer.serverPort());
    }
    QString Address() const { return Origin() + QStringLiteral("/1"); }
    // The first line of each request, and each whole head.
    QList<QByteArray> Requests;
    QList<QByteArray> Heads;
    int Connections = 0;
    // Where Redirect sends DESCRIBE, and the "user:password" it asks for.
    QByteArray RedirectTo;
    QByteArray Login = "user:password";
    // How long a flood goes on.
    int FloodMs = 8000;
    // Requests whose Digest answer was right, by their first line.
    QList<QByteArray> DigestAccepted;

private:
    void Accept() {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            ++Connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            if (FHostility == THostility::Flood)
                StartFlood(socket, QByteArray(65536, 'x').replace(80, 2, "\r\n"));
        }
    }

    // Endless bytes, for a bounded time, as fast as the peer reads them.
    void StartFlood(QTcpSocket *socket, QByteArray chunk) {
        FFlooding.start();
        const auto flood = [this, socket, chunk] {
            if (FFlooding.elapsed() < FloodMs && socket->bytesToWrite() < 256 * 1024)
                socket->write(FHostility == THostility::Junk ? JunkPackets() : chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, flood);
        flood();
    }

    // Interleaved RTP packets of the declared payload type, with random payloads.
    QByteArray JunkPackets() {
        QByteArray packets;
        for (int i = 0; i < 16; ++i) {
            QByteArray payload(1200, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(payload.data()),
                                                  payload.size() / 4);
            const quint16 length = quint16(12 + payload.size());
            const quint16 sequence = FSequence++;
            const quint32 stamp = quint32(FSequence) * 3000;
            const char header[] = {'$',
                                   0,
                                   char(length >> 8),
                                   char(length),
                                   char(0x80),
                                   96,
                                   char(sequence >> 8),
                                   char(sequence),
                                   char(stamp >> 24),
                                   char(stamp >> 16),
                                   char(stamp >> 8),
                                   char(stamp),
                                   0,
                                   0,
                                   0,
                                   1};
            packets += QByteArray(header, sizeof header) + payload;
        }
        return packets;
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
            Heads.append(request);
            Answer(socket, request);
        }
    }

    void Answer(QTcpSocket *socket, const QByteArray &request) {
        QByteArray sequence;
        bool loggedIn = false;
        for (const QByteArray &line : request.split('\n')) {
            if (line.toLower().startsWith("cseq:"))
                sequence = line.mid(5).trimmed();
            if (line.trimmed() == "Authorization: Basic " + Login.toBase64())
                loggedIn = true;
        }
        QByteArray headers = "RTSP/1.0 200 OK\r\nCSeq: " + sequence + "\r\n";
        QByteArray body;
        if (FHostility == THostility::Digest && !request.startsWith("OPTIONS") &&
            !DigestRight(request)) {
            socket->write("RTSP/1.0 401 Unauthorized\r\nCSeq: " + sequence +
                          "\r\nWWW-Authenticate: Digest realm=\"camera\", nonce=\"n0nce\"\r\n\r\n");
            return;
        }
        if (request.startsWith("OPTIONS")) {
            headers += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n";
        } else if (request.startsWith("DESCRIBE") && FHostility == THostility::Redirect &&
                   !loggedIn) {
            headers = "RTSP/1.0 401 Unauthorized\r\nCSeq: " + sequence +
                      "\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n";
        } else if (request.startsWith("DESCRIBE") && FHostility == THostility::Redirect &&
                   !request.startsWith(QByteArray("DESCRIBE " + RedirectTo + " "))) {
            headers = "RTSP/1.0 302 Moved Temporarily\r\nCSeq: " + sequence +
                      "\r\nLocation: " + RedirectTo + "\r\n";
        } else if (request.startsWith("DESCRIBE") && FHostility == THostility::GarbageDescription) {
            body = QByteArray("\x01\xfe\r\nm=\xff\x7f\0garbage\r\n", 19).repeated(50);
            headers += "Content-Type: application/sdp\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n";
        } else if (request.startsWith("DESCRIBE") && FHostility == THostility::HugeDescription) {
            socket->write(headers + "Content-Type: application/sdp\r\n"
                                    "Content-Length: 2000000000\r\n\r\n");
            StartFlood(socket, QByteArray(65536, 'a'));
            return;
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
        if (request.startsWith("PLAY") && FHostility == THostility::Junk)
            StartFlood(socket, {});
    }

    // RFC 2069's answer: MD5(MD5(user:realm:password):nonce:MD5(method:uri)),
    // the uri being the request's own.
    bool DigestRight(const QByteArray &request) {
        const QByteArray firstLine = request.left(request.indexOf("\r\n"));
        const QList<QByteArray> words = firstLine.split(' ');
        const qsizetype at = request.indexOf("Authorization: Digest ");
        if (at < 0 || words.size() != 3)
            return false;
        const QString field = QString::fromUtf8(request.mid(at, request.indexOf("\r\n", at) - at));
        QHash<QString, QByteArray> params;
        static const QRegularExpression param(QStringLiteral("(\\w+)=\"([^\"]*)\""));
        for (const QRegularExpressionMatch &match : param.globalMatch(field))
            params[match.captured(1)] = match.captured(2).toUtf8();
        const auto md5 = [](const QByteArray &text) {
            return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
        };
        const QList<QByteArray> login = Login.split(':');
        const QByteArray expected =
            md5(md5(login[0] + ":camera:" + login[1]) + ":n0nce:" + md5(words[0] + ':' + words[1]));
        if (params.value(QStringLiteral("uri")) != words[1] ||
            params.value(QStringLiteral("username")) != login[0] ||
            params.value(QStringLiteral("response")) != expected)
            return false;
        DigestAccepted.append(firstLine);
        return true;
    }

    QTcpServer FServer;
    THostility FHostility;
    QByteArray FControl;
    QByteArray FPending;
    QElapsedTimer FFlooding;
    quint16 FSequence = 0;
};

// Takes connections on loopback and keeps what they send, answering nothing.
class TRecordingServer : public QObject {
public:
    explicit TRecordingServer(const QHostAddress &address) {
        FServer.listen(address, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                ++Connections;
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket] { Received += socket->readAll(); });
            }
        });
    }
    QString Address() const {
        return QStringLiteral("rtsp://") + FServer.serverAddress().toString() + u':' +
               QString::number(FServer.serverPort()) + QStringLiteral("/x");
    }
    bool Listening() const { return FServer.isListening(); }
    int Connections = 0;
    QByteArray Received;

private:
    QTcpServer FServer;
};
