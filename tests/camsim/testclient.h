#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

#include <chrono>
#include <optional>

namespace camsim::test {

using namespace std::chrono_literals;

struct HttpReply {
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
    QByteArray header(QByteArrayView name) const;         // value, or empty
    QList<QByteArray> headers(QByteArrayView name) const; // every value, in order
};

// A raw HTTP client on 127.0.0.1. It runs the event loop while it waits, so a
// server living in the same thread goes on serving. Every wait is bounded.
class TestClient {
public:
    explicit TestClient(quint16 port);

    bool waitConnected(std::chrono::milliseconds timeout = 5s);
    void send(const QByteArray &bytes);
    std::optional<HttpReply> nextReply(std::chrono::milliseconds timeout = 5s);
    bool waitClosed(std::chrono::milliseconds timeout = 5s);
    QByteArray unread() const { return m_buffer; }

private:
    std::optional<HttpReply> takeReply();

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// The simulator executable, started for one test and killed after it.
class SimulatorProcess {
public:
    SimulatorProcess(const QString &program, const QStringList &arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // The port from the first line, "listening 127.0.0.1:PORT[ rtsp=PORT]";
    // 0 if none came.
    quint16 waitListening();
    // The RTSP port that line gave; 0 when it gave none.
    quint16 rtspPort() const { return m_rtspPort; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    quint16 m_rtspPort = 0;
};

// One GET that asks the server to close; status 0 when nothing came back.
// headers: more header lines, each ending in CRLF.
HttpReply get(quint16 port, const QByteArray &target, const QByteArray &headers = {});
// The simulator's /sim/state as JSON; empty when it did not answer.
QJsonObject simState(quint16 port);

} // namespace camsim::test
