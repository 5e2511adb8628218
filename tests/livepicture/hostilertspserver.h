#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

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
        return QStringLiteral("rtsp://127.0.0.1:") + QString::number(FServer.serverPort()) +
               QStringLiteral("/1");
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
