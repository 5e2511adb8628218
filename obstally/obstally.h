#pragma once

#include "obssession.h"
#include "tally.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class TObsSocket;
class TTallyBoard;

// How the connection to OBS stands, as the status bar tells it.
enum class TObsStatus {
    Off,             // no OBS address
    Connecting,      // before the first answer
    Connected,       // tally follows OBS
    Lost,            // no connection, or no answer in time; trying again
    PasswordRefused, // OBS turned the password down; trying again
    Unsupported,     // what answers is no obs-websocket 5; trying again
    NoModule         // the socket module cannot be loaded
};

// The status bar's line for status of OBS at address ("host:port"); English.
QString ObsStatusLine(TObsStatus status, const QString &address);

// Where the socket module may be, in this order: in the library folder of an
// installed program in applicationDir, then where this tree built it.
QStringList ObsSocketModulePaths(const QString &applicationDir);

// Tally from OBS Studio, through obs-websocket 5: connects, logs in, follows
// what program and preview show, and tells the board each camera's tally by
// the OBS sources that show it. Events only, no polling; while OBS is not
// connected every camera is Unknown for it, never stale. Reconnects by itself,
// sooner at first, at most kReconnectAtMost apart. GUI thread.
class TObsTally : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFirstRetry{250};
    static constexpr std::chrono::milliseconds kReconnectAtMost{2000};
    // From opening to knowing the scenes.
    static constexpr std::chrono::milliseconds kAnswerWithin{5000};
    // A connection that hears nothing, not even its pings' answers, this long
    // is lost: an OBS that hangs must not leave its last tally standing.
    static constexpr std::chrono::milliseconds kPingEvery{1000};
    static constexpr std::chrono::milliseconds kSilentAtMost{3000};

    explicit TObsTally(TTallyBoard &board, QObject *parent = nullptr);
    TObsTally(TTallyBoard &board, QStringList modulePaths, QObject *parent = nullptr);
    ~TObsTally() override;

    // Connects to OBS at host:port (the socket module is loaded the first
    // time) and stays connected until Close. Replaces what was open. An
    // empty host is no OBS: nothing is loaded or opened.
    void Open(const QString &host, quint16 port, const QString &password);
    // The board hears nothing more from OBS; every camera turns Unknown for it.
    void Close();
    // The OBS sources that show each camera (by number, from 1).
    void SetCameraSources(const QMap<int, QStringList> &sources);

    TObsStatus Status() const { return FStatus; }
    // OBS's inputs while connected (empty otherwise), sorted: the names a
    // camera's sources may be picked from.
    QStringList Inputs() const;
    // host:port as opened.
    QString Address() const;

signals:
    // Once per change, not per try: a lost OBS is told once, not every retry.
    void StatusChanged(TObsStatus status);
    void InputsChanged();

private:
    bool Load();
    void Connect();
    void Opened();
    void Received(const QByteArray &text);
    void Closed(int closeCode);
    // The connection ends: every camera turns Unknown, and a retry is due.
    void Drop(TObsStatus status);
    // Every camera turns Unknown for OBS, and its inputs are no longer known.
    void EndSession();
    void Tell(TObsStatus status);
    void Publish();
    void Check();

    TTallyBoard &FBoard;
    const QStringList FModulePaths;
    QString FLoadError;
    std::unique_ptr<TObsSocket> FSocket;
    std::optional<TObsSession> FSession;
    QString FHost;
    quint16 FPort = 0;
    QString FPassword;
    QMap<int, QStringList> FCameraSources;
    TObsStatus FStatus = TObsStatus::Off;
    std::chrono::milliseconds FRetry = kFirstRetry;
    QTimer FRetryTimer;
    QTimer FPingTimer;      // while connected
    QElapsedTimer FHeard;   // since the last message or pong
    QElapsedTimer FOpening; // until the scenes are known
};
