#pragma once

#include "simauth.h"
#include "simoptions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class QTcpServer;

namespace camsim {

class MotionModel;

// One camera request as the log shows it.
struct RequestRecord {
    QTime time;
    QByteArray method;
    QByteArray target;
    int status = 0; // 0: received and never answered
};

// The camera's HTTP side: /cgi-bin/ptzctrl.cgi drives the model,
// /snapshot.jpg shows its view, /sim/state reports it. Faults and credentials
// apply to camera requests only, so a test can always read the state.
class Server : public QObject {
    Q_OBJECT

public:
    // Draws the camera's view at a size, for /snapshot.jpg.
    using SnapshotSource = std::function<QImage(QSize)>;
    static constexpr QSize SnapshotSize{640, 360};
    static constexpr int SnapshotQuality = 80;

    // An auth with a user guards every /cgi-bin/ request.
    Server(MotionModel &model, const Faults &faults, const AuthOptions &auth = {},
           QObject *parent = nullptr);

    // Refuses a non-loopback address unless exposure is AsGiven.
    bool listen(const QHostAddress &address, quint16 port, Exposure exposure);
    // Without a source, /snapshot.jpg answers 404 like any unknown path.
    void setSnapshotSource(SnapshotSource source);
    QString errorString() const;
    QHostAddress address() const;
    quint16 port() const;

    int requestCount() const;
    QString lastCommand() const; // the last command carried out, e.g. "up 3 2"
    QByteArray stateJson() const;

signals:
    void requestHandled(const camsim::RequestRecord &record);

private:
    friend class Connection;

    struct Request {
        bool wellFormed = false;
        QByteArray method;
        QByteArray target;
        QByteArray authorization; // never logged
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        QList<QByteArray> challenges{}; // one WWW-Authenticate line each
    };

    void acceptConnections();
    bool isCameraRequest(const Request &request) const;
    bool needsLogin(const QByteArray &path) const;
    Response snapshot() const;
    Response answerCamera(const Request &request);
    Response answerSim(const Request &request) const;
    void record(const Request &request, int status);

    MotionModel &m_model;
    Faults m_faults;
    QTcpServer *m_tcpServer;
    QString m_error;
    std::optional<Gatekeeper> m_gatekeeper;
    SnapshotSource m_snapshotSource;
    int m_requestCount = 0;
    int m_unauthorizedCount = 0;
    QString m_lastCommand;
};

} // namespace camsim
