#include "testclient.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace camsim::test {

SimulatorProcess::SimulatorProcess(const QString &program, const QStringList &arguments) {
    m_process.start(program, arguments);
}

SimulatorProcess::~SimulatorProcess() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

quint16 SimulatorProcess::waitListening() {
    if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000))
        return 0;
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    static const QRegularExpression pattern(
        u"^listening 127\\.0\\.0\\.1:(\\d+)(?: rtsp=(\\d+))?$"_s);
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return 0;
    m_rtspPort = match.captured(2).toUShort();
    return match.captured(1).toUShort();
}

QByteArray HttpReply::header(QByteArrayView name) const {
    return headers(name).value(0);
}

QList<QByteArray> HttpReply::headers(QByteArrayView name) const {
    QList<QByteArray> values;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values << lines[i].mid(colon + 1).trimmed();
    }
    return values;
}

TestClient::TestClient(quint16 port) {
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                     [this] { m_buffer += m_socket.readAll(); });
    m_socket.connectToHost(QHostAddress(u"127.0.0.1"_s), port);
}

// Both waits end as soon as the socket is closed: a refused or dropped
// connection answers now, so a test polling a dead simulator stays bounded.
bool TestClient::waitConnected(std::chrono::milliseconds timeout) {
    const bool settled = QTest::qWaitFor(
        [this] {
            return m_socket.state() == QAbstractSocket::ConnectedState ||
                   m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        static_cast<int>(timeout.count()));
    return settled && m_socket.state() == QAbstractSocket::ConnectedState;
}

void TestClient::send(const QByteArray &bytes) {
    m_socket.write(bytes);
}

std::optional<HttpReply> TestClient::nextReply(std::chrono::milliseconds timeout) {
    std::optional<HttpReply> reply;
    const bool settled = QTest::qWaitFor(
        [&] {
            reply = takeReply();
            return reply.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        static_cast<int>(timeout.count()));
    return settled ? reply : std::nullopt;
}

bool TestClient::waitClosed(std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                           static_cast<int>(timeout.count()));
}

std::optional<HttpReply> TestClient::takeReply() {
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    HttpReply reply;
    reply.head = m_buffer.first(end);
    reply.status = reply.head.split(' ').value(1).toInt();
    const qsizetype length = reply.header("Content-Length").toLongLong();
    if (m_buffer.size() < end + 4 + length)
        return std::nullopt;
    reply.body = m_buffer.mid(end + 4, length);
    m_buffer.remove(0, end + 4 + length);
    return reply;
}

HttpReply get(quint16 port, const QByteArray &target, const QByteArray &headers) {
    TestClient client(port);
    if (!client.waitConnected())
        return {};
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                "Connection: close\r\n\r\n");
    return client.nextReply().value_or(HttpReply{});
}

QJsonObject simState(quint16 port) {
    return QJsonDocument::fromJson(get(port, "/sim/state").body).object();
}

} // namespace camsim::test
