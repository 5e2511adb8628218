#pragma once

#include "simoptions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTime>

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

// The camera's HTTP side: /cgi-bin/ptzctrl.cgi drives the model, /sim/state
// reports it. Faults apply to camera requests only, so a test can always read
// the state.
class Server : public QObject {
    Q_OBJECT

public:
    Server(MotionModel &model, const Faults &faults, QObject *parent = nullptr);

    // Refuses a non-loopback address unless exposure is AsGiven.
    bool listen(const QHostAddress &address, quint16 port, Exposure exposure);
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
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
    };

    void acceptConnections();
    bool isCameraRequest(const Request &request) const;
    Response answerCamera(const Request &request);
    Response answerSim(const Request &request) const;
    void record(const Request &request, int status);

    MotionModel &m_model;
    Faults m_faults;
    QTcpServer *m_tcpServer;
    QString m_error;
    int m_requestCount = 0;
    QString m_lastCommand;
};

} // namespace camsim
