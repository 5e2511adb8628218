// The socket module: Qt WebSockets behind TObsSocket.

#include "obsprotocol.h"
#include "obssocket.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QWebSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
class TWebObsSocket final : public TObsSocket {
public:
    explicit TWebObsSocket(TEvents events)
        : FEvents(std::move(events)) {
        FSocket.setProxy(QNetworkProxy::NoProxy);
        FSocket.setMaxAllowedIncomingMessageSize(kMaxObsMessage);
        FSocket.setMaxAllowedIncomingFrameSize(kMaxObsMessage);
        QObject::connect(&FSocket, &QWebSocket::connected, &FSocket, [this] { FEvents.Opened(); });
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, &FSocket,
                         [this](const QString &text) {
                             AcknowledgeAtOnce();
                             FEvents.Received(text.toUtf8());
                         });
        QObject::connect(&FSocket, &QWebSocket::binaryMessageReceived, &FSocket,
                         [this](const QByteArray &bytes) {
                             AcknowledgeAtOnce();
                             FEvents.Received(bytes);
                         });
        QObject::connect(&FSocket, &QWebSocket::pong, &FSocket, [this] {
            AcknowledgeAtOnce();
            FEvents.Ponged();
        });
        QObject::connect(&FSocket, &QWebSocket::disconnected, &FSocket, [this] { Ended(); });
        // A connection that never opens may end in an error alone.
        QObject::connect(&FSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &FSocket, [this] {
                             if (FSocket.state() == QAbstractSocket::UnconnectedState)
                                 Ended();
                         });
    }
    ~TWebObsSocket() override { Abort(); }

    void Open(const QUrl &url) override {
        Abort();
        FOpen = true;
        FSocket.open(url);
    }
    void Send(const QByteArray &text) override { FSocket.sendTextMessage(QString::fromUtf8(text)); }
    void Ping() override { FSocket.ping(); }
    void Abort() override {
        FOpen = false;
        FSocket.abort();
    }

private:
    // OBS's side holds a message back while the one before waits for its
    // acknowledgement (Nagle), which this side delays by up to 40 ms: a
    // switch just after a pong or an event would come that much later.
    void AcknowledgeAtOnce() {
        const auto *connection = FSocket.findChild<QAbstractSocket *>();
        const int descriptor = connection ? int(connection->socketDescriptor()) : -1;
        const int on = 1;
        if (descriptor >= 0)
            setsockopt(descriptor, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    void Ended() {
        if (!FOpen)
            return;
        FOpen = false;
        FEvents.Closed(int(FSocket.closeCode()));
    }

    const TEvents FEvents;
    bool FOpen = false; // Closed is still due
    QWebSocket FSocket;
};
} // namespace

extern "C" Q_DECL_EXPORT TObsSocket *TellvaneCreateObsSocket(TObsSocket::TEvents events) {
    return new TWebObsSocket(std::move(events));
}
