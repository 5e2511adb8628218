#pragma once

#include "picturestream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Why the relay ended a connection, in the picture's terms.
struct TRelayVerdict {
    TPictureState::TKind Kind = TPictureState::Refused;
    TPictureState::TReason Reason = TPictureState::Unreadable;
    QString Detail;
};

// Stands between FFmpeg's RTSP demuxer and the camera, on a thread of its own:
// FFmpeg opens Url(), a listener on 127.0.0.1, and never the camera itself.
// The relay reads the RTSP framing both ways, so that what the demuxer would
// hold whole is bounded and bytes that cannot be RTSP end the connection at
// once. It alone holds the login: FFmpeg is given none, and credentials go to
// the camera's scheme, host and port only. A redirect to that origin is
// followed through the relay; one to another origin is refused.
class TRtspRelay {
public:
    // camera: rtsp://, without a login. nullptr, with *error, when no
    // listener can be had.
    static std::unique_ptr<TRtspRelay> Start(const QUrl &camera, const QString &user,
                                             const QString &password, QString *error);
    ~TRtspRelay(); // stops, then joins its thread
    TRtspRelay(const TRtspRelay &) = delete;
    TRtspRelay &operator=(const TRtspRelay &) = delete;

    // What FFmpeg opens: the relay's address with a path of its own before
    // the camera's path and query.
    const QByteArray &Url() const { return FUrl; }
    // Why the relay ended a connection, once it did.
    std::optional<TRelayVerdict> Verdict() const;

    struct TSession;

private:
    TRtspRelay() = default;
    void Run();

    int FListener = -1;
    int FWake = -1;
    QByteArray FUrl;
    std::unique_ptr<TSession> FSession; // the relay thread's own
    std::atomic<bool> FStopping = false;
    mutable std::mutex FMutex;
    std::optional<TRelayVerdict> FVerdict;
    std::thread FThread;
};
