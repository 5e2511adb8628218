#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>

// The real OBS Studio for a test: under an X server of its own (Xvfb) with
// software GL, in a home of its own whose settings turn the websocket server
// on at a free port with a password and keep OBS from asking anything or
// looking anything up. Its scene collection starts with what the websocket
// cannot make: a group ("Cam Group", holding the colour source "Cam 3") in
// the scene "Grouped". Both processes end with this object.
class TObsStudio {
public:
    explicit TObsStudio(QString password);
    ~TObsStudio();
    TObsStudio(const TObsStudio &) = delete;
    TObsStudio &operator=(const TObsStudio &) = delete;

    // Starts both and waits until OBS listens (bounded). Empty when it does;
    // otherwise why OBS cannot start here, for a skip.
    QString Start();
    // OBS ends at once, as in a crash; the X server stays.
    void Kill();
    // OBS again, in the same home at the same port. Empty when it listens.
    QString Restart();
    // Stops and continues OBS: a hung OBS whose connections stay open.
    void Pause();
    void Resume();

    quint16 Port() const { return FPort; }
    const QString &Password() const { return FPassword; }
    // Whether this process has a network of its own with only the loopback
    // device (the test runs under loopbackonly.sh where the system allows).
    static bool LoopbackOnly();

    // Bounds: OBS under software GL on a loaded machine starts in seconds.
    static constexpr std::chrono::milliseconds kStartWithin{60000};

private:
    QString StartObs();
    void WriteSettings() const;

    const QString FPassword;
    QTemporaryDir FHome;
    quint16 FPort = 0;
    QString FDisplay;
    // What OBS's HTTP goes through: it takes connections and closes them.
    std::unique_ptr<QTcpServer> FProxy;
    std::unique_ptr<QProcess> FXvfb;
    std::unique_ptr<QProcess> FObs;
};

// The test's own client of OBS's websocket: what a second program sees.
// Waits in the event loop, bounded; a failure is reported by its return.
class TObsRemote : public QObject {
    Q_OBJECT

public:
    struct TEvent {
        QString Type;
        QJsonObject Data;
        qint64 AtNs = 0; // on Clock()
    };
    struct TAnswer {
        bool Succeeded = false;
        QJsonObject Data;
        QString Comment;
    };

    // clock: what every arrival is timed on.
    explicit TObsRemote(const QElapsedTimer &clock, QObject *parent = nullptr);

    // Connects and logs in; false when OBS does not take it within timeout.
    bool Connect(quint16 port, const QString &password,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    void Disconnect();
    // One request, answered within timeout (an unanswered one fails).
    TAnswer Request(const QString &type, const QJsonObject &data = {},
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // The first event of type (and, when given, scene name) after index
    // `from` of Events(), waiting up to timeout; nullptr when none came.
    const TEvent *WaitForEvent(const QString &type, const QString &sceneName, qsizetype from,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    const QList<TEvent> &Events() const { return FEvents; }

signals:
    // Each message from OBS, after it was taken in.
    void Heard();

private:
    // Runs the event loop until done() holds (checked at each message) or
    // timeout: no sleeping in between, which would skew the arrival times.
    bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

    void Received(const QString &text);

    const QElapsedTimer &FClock;
    QWebSocket FSocket;
    QJsonObject FHello;
    bool FIdentified = false;
    int FNextId = 0;
    QHash<QString, TAnswer> FAnswers;
    QList<TEvent> FEvents;
};
