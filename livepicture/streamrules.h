#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

// What the decoder may open for an address: FFmpeg's protocol whitelist, and
// whether the address is a picture to fetch in turn rather than a stream.
struct TStreamAddress {
    QByteArray Url; // with the login, percent-encoded
    QByteArray ProtocolWhitelist;
    bool Polled = false;
};

// rtsp:// streams and http(s):// pictures with a host; nullopt for anything
// else, which FFmpeg must never see.
std::optional<TStreamAddress> CheckStreamAddress(const QString &address, const QString &user,
                                                 const QString &password);

// "scheme://user:password@host" becomes "scheme://host" wherever it occurs.
QByteArray WithoutCredentials(QByteArray line);

// How long to wait before reconnecting after the given number of failures in
// a row since the last frame (0 for the first).
std::chrono::milliseconds ReconnectDelay(int failures);

// The size a frame of source pixels is scaled to so that it fits target with
// its aspect ratio kept; an empty target keeps the source size.
QSize FittedFrameSize(const QSize &source, const QSize &target);

// FFmpeg's lines of one stream: the first few of each minute are printed,
// the others only counted, and the count said with the next line printed.
class TLogThrottle {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int kLinesPerMinute = 5;

    struct TTaken {
        bool Print = false;
        int Withheld = 0; // lines held back in the minute before, to be said first
    };
    TTaken Take(TClock::time_point now);
    // Lines held back since the last one printed.
    int Withheld() const { return FWithheld; }

private:
    std::optional<TClock::time_point> FMinute;
    int FPrinted = 0;
    int FWithheld = 0;
};

// Above this a stream is refused before a frame is allocated.
inline constexpr int kMaxFrameWidth = 4096;
inline constexpr int kMaxFrameHeight = 2160;
