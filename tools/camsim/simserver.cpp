/*
 * Runs a small HTTP/1.x server for the simulated camera. Server accepts TCP connections and gives
 * each to a Connection, which cuts the byte stream into request heads, answers them one at a time,
 * and closes when the client or an error asks for it. Requests whose path is under /sim/ are the
 * simulator's own and skip faults, counting and login. Everything else, malformed requests
 * included, goes through answerCamera, which applies a forced status, the Gatekeeper, the snapshot
 * and PTZ commands to MotionModel. Connection reads and updates Server's request count and faults
 * directly, and record reports each camera answer through requestHandled.
 */
#include "simserver.h"

#include "motionmodel.h"
#include "ptzcommand.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace camsim {

namespace {

// Limit on a head still missing its blank line; past it the client gets 431 and the connection
// closes.
constexpr qsizetype MaxHeadSize = 16 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return {}; // an empty reason phrase is valid HTTP
    }
}

// Index just past the blank line that ends the head, or -1. Bare LF line ends
// are accepted as well as CRLF.
qsizetype endOfHead(const QByteArray &buffer) {
    // Picks whichever terminator ends first: CRLF ends at crlf+4 and LF at lf+2, so crlf+4 < lf+2
    // reduces to crlf+2 < lf; "GET / HTTP/1.1\n\n" has no CRLF pair and lf 14, giving 16.
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

QByteArray pathOf(const QByteArray &target) {
    const qsizetype question = target.indexOf('?');
    QByteArray path = question >= 0 ? target.first(question) : target;
    // Absolute form, as a client talking to a proxy writes it.
    if (const qsizetype scheme = path.indexOf("://"); scheme >= 0) {
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash >= 0 ? path.mid(slash) : QByteArray("/");
    }
    return path;
}

QByteArray queryOf(const QByteArray &target) {
    const qsizetype question = target.indexOf('?');
    return question >= 0 ? target.mid(question + 1) : QByteArray();
}

} // namespace

// One client connection: reads requests in order and answers each before
// looking at the next, so pipelined requests keep their order.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, Server &server);

private:
    struct Head {
        Server::Request request;
        bool keepAlive = false;
    };

    static Head parseHead(const QByteArray &head);
    void readMore();
    void handleNext();
    void send(const Server::Response &response, bool keepAlive);

    QTcpSocket *m_socket;
    Server &m_server;
    QByteArray m_buffer;
    bool m_paused = false; // waiting out a latency, dropped, or closing
};

Connection::Connection(QTcpSocket *socket, Server &server)
    : QObject(&server)
    , m_socket(socket)
    , m_server(server) {
    // Reparenting ties the socket to this connection, which deleteLater removes on disconnect; the
    // connection itself is a child of Server.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &Connection::readMore);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes may already be waiting on the socket before readyRead was connected, so they are read
    // once here.
    readMore();
}

Connection::Head Connection::parseHead(const QByteArray &head) {
    Head result;
    // Splitting on LF and then dropping a trailing CR handles CRLF and bare-LF lines alike; the
    // empty lines at the end have no colon and are skipped.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    // Every early return leaves wellFormed and keepAlive false, so the 400 answer also closes the
    // connection.
    if (requestLine.size() != 3)
        return result;
    result.request.method = requestLine[0];
    result.request.target = requestLine[1];
    const QByteArray &target = result.request.target;
    const QByteArray &version = requestLine[2];
    if (result.request.method.isEmpty() || version.size() != 8 || !version.startsWith("HTTP/1."))
        return result;
    if (!target.startsWith('/') && !target.startsWith("http://"))
        return result;

    // HTTP/1.0 closes unless asked to keep the connection, HTTP/1.1 keeps it.
    bool close = version == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "authorization") {
            // Kept in its original case because credentials are case-sensitive; the other header
            // values are lower-cased for token comparison.
            result.request.authorization = line.mid(colon + 1).trimmed();
            continue;
        }
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "connection") {
            // Tokens take effect in order, so "Connection: close, keep-alive" keeps the
            // connection.
            for (const QByteArray &token : value.split(',')) {
                if (token.trimmed() == "close")
                    close = true;
                else if (token.trimmed() == "keep-alive")
                    close = false;
            }
        } else if ((name == "content-length" && value != "0") || name == "transfer-encoding") {
            // A GET carries no body; one that does cannot be framed safely.
            return result;
        }
    }
    result.request.wellFormed = true;
    result.keepAlive = !close;
    return result;
}

void Connection::readMore() {
    m_buffer += m_socket->readAll();
    handleNext();
}

void Connection::handleNext() {
    // While m_paused is set, readMore only adds to m_buffer; the latency timer clears it and calls
    // back in, while a drop or a close leaves it set for good.
    while (!m_paused) {
        // Stray line ends between requests are allowed.
        while (m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n'))
            m_buffer.remove(0, m_buffer.startsWith('\n') ? 1 : 2);
        const qsizetype end = endOfHead(m_buffer);
        if (end < 0) {
            // Only a buffer without a complete head is measured, so a long run of complete
            // pipelined requests never triggers 431.
            if (m_buffer.size() > MaxHeadSize)
                send({.status = 431, .body = reasonPhrase(431) + '\n'}, false);
            return;
        }
        const Head head = parseHead(m_buffer.first(end));
        // The head is removed before answering, so no request is seen twice and any bytes after it
        // wait for the next round.
        m_buffer.remove(0, end);
        const bool keepAlive = head.keepAlive;

        if (!m_server.isCameraRequest(head.request)) {
            send(m_server.answerSim(head.request), keepAlive);
            continue;
        }
        // Counted before faults act, so dropped and delayed requests still show in the requests
        // value of /sim/state.
        ++m_server.m_requestCount;
        const Faults &faults = m_server.m_faults;
        if (faults.drop) {
            // Status 0 is recorded because no answer will ever be sent; the connection stays
            // paused until the client leaves.
            m_server.record(head.request, 0);
            m_paused = true;
            return;
        }
        if (faults.latency.count() > 0) {
            m_paused = true;
            QTimer::singleShot(faults.latency, Qt::PreciseTimer, this,
                               [this, request = head.request, keepAlive] {
                                   m_paused = false;
                                   send(m_server.answerCamera(request), keepAlive);
                                   handleNext();
                               });
            return;
        }
        send(m_server.answerCamera(head.request), keepAlive);
    }
}

void Connection::send(const Server::Response &response, bool keepAlive) {
    // The client may have gone while a latency was waited out.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Always labelled HTTP/1.1 with an exact Content-Length, so on a kept connection the client
    // can tell where the next reply begins.
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                      "\r\nContent-Length: " + QByteArray::number(response.body.size());
    for (const QByteArray &challenge : response.challenges)
        text += "\r\nWWW-Authenticate: " + challenge;
    text += "\r\nConnection: " + QByteArray(keepAlive ? "keep-alive" : "close") + "\r\n\r\n" +
            response.body;
    m_socket->write(text);
    // Pausing keeps handleNext from answering anything pipelined behind a reply that closes the
    // connection.
    if (!keepAlive) {
        m_paused = true;
        m_socket->disconnectFromHost();
    }
}

Server::Server(MotionModel &model, const Faults &faults, const AuthOptions &auth, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_faults(faults)
    , m_tcpServer(new QTcpServer(this)) {
    // With no user, no Gatekeeper exists and every path is open.
    if (!auth.user.isEmpty())
        m_gatekeeper.emplace(auth);
    connect(m_tcpServer, &QTcpServer::newConnection, this, &Server::acceptConnections);
}

bool Server::listen(const QHostAddress &address, quint16 port, Exposure exposure) {
    // Loopback is always allowed; any other address needs Exposure::AsGiven.
    if (!address.isLoopback() && exposure != Exposure::AsGiven) {
        m_error = u"Refusing to listen on %1: only loopback unless --listen names it."_s.arg(
            address.toString());
        return false;
    }
    if (!m_tcpServer->listen(address, port)) {
        m_error = m_tcpServer->errorString();
        return false;
    }
    return true;
}

void Server::setSnapshotSource(SnapshotSource source) {
    m_snapshotSource = std::move(source);
}

QString Server::errorString() const {
    return m_error;
}

QHostAddress Server::address() const {
    return m_tcpServer->serverAddress();
}

quint16 Server::port() const {
    return m_tcpServer->serverPort();
}

int Server::requestCount() const {
    return m_requestCount;
}

QString Server::lastCommand() const {
    return m_lastCommand;
}

QByteArray Server::stateJson() const {
    const PtzPosition position = m_model.position();
    QJsonObject state{
        {u"pan"_s, position.pan},          {u"tilt"_s, position.tilt},
        {u"zoom"_s, position.zoom},        {u"focus"_s, position.focus},
        {u"moving"_s, m_model.isMoving()}, {u"requests"_s, m_requestCount},
        {u"lastCommand"_s, m_lastCommand},
    };
    // The unauthorized count appears only when a Gatekeeper exists.
    if (m_gatekeeper)
        state.insert(u"unauthorized"_s, m_unauthorizedCount);
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void Server::acceptConnections() {
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection())
        new Connection(socket, *this);
}

bool Server::isCameraRequest(const Request &request) const {
    // Ill-formed requests count as camera requests, so /sim/ is reached only by a parsed request
    // whose path starts with it.
    return !request.wellFormed || !pathOf(request.target).startsWith("/sim/");
}

Server::Response Server::answerCamera(const Request &request) {
    const auto answer = [&](int status) {
        record(request, status);
        return Response{.status = status, .body = reasonPhrase(status) + '\n'};
    };
    // A forced status wins over everything else, malformed requests and login included.
    if (m_faults.status != 0)
        return answer(m_faults.status);
    if (!request.wellFormed)
        return answer(400);
    // The Gatekeeper sees the full target, query included, which is what a Digest uri has to
    // match.
    if (m_gatekeeper && needsLogin(pathOf(request.target))) {
        AuthVerdict verdict =
            m_gatekeeper->check(request.method, request.target, request.authorization);
        if (!verdict.granted) {
            ++m_unauthorizedCount;
            Response response = answer(401);
            response.challenges = std::move(verdict.challenges);
            return response;
        }
    }
    // The question Tellvane asks a quiet camera to keep its lamp current: the
    // camera tells its name, and nothing moves.
    if (request.method == "GET" && pathOf(request.target) == "/cgi-bin/param.cgi" &&
        queryOf(request.target) == "get_device_conf") {
        record(request, 200);
        return Response{.body = "devname=\"tellvane-camsim\"\n"};
    }
    if (m_snapshotSource && pathOf(request.target) == "/snapshot.jpg") {
        if (request.method != "GET")
            return answer(405);
        // Recorded with whatever status snapshot produced, 200 or 500.
        Response response = snapshot();
        record(request, response.status);
        return response;
    }
    // A non-GET to param.cgi, or param.cgi with any other query, also ends up here and gets 404.
    if (pathOf(request.target) != "/cgi-bin/ptzctrl.cgi")
        return answer(404);
    if (request.method != "GET")
        return answer(405);
    const auto command = parsePtzQuery(queryOf(request.target));
    if (!command)
        return answer(400);
    // The model moves only after path, method and query have all passed; lastCommand changes
    // nowhere else.
    m_model.apply(*command);
    m_lastCommand = describe(*command);
    return answer(200);
}

bool Server::needsLogin(const QByteArray &path) const {
    return path.startsWith("/cgi-bin/") || (m_snapshotSource && path == "/snapshot.jpg");
}

Server::Response Server::snapshot() const {
    const QImage image = m_snapshotSource(SnapshotSize);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed JPEG encoding becomes a 500 with the usual text body.
    if (!image.save(&buffer, "JPG", SnapshotQuality))
        return {.status = 500, .body = reasonPhrase(500) + '\n'};
    return {.contentType = "image/jpeg", .body = jpeg};
}

Server::Response Server::answerSim(const Request &request) const {
    // The path is checked before the method, so a POST to an unknown /sim/ path gets 404, not 405.
    if (pathOf(request.target) != "/sim/state")
        return {.status = 404, .body = reasonPhrase(404) + '\n'};
    if (request.method != "GET")
        return {.status = 405, .body = reasonPhrase(405) + '\n'};
    return {.contentType = "application/json", .body = stateJson()};
}

void Server::record(const Request &request, int status) {
    emit requestHandled({QTime::currentTime(), request.method, request.target, status});
}

} // namespace camsim
