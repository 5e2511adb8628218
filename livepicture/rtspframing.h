#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

// What one side of an RTSP connection may send: a line, a message's head and
// body, and every message before the first interleaved frame together. A
// camera's SDP is a few KiB.
inline constexpr qsizetype kMaxRtspLine = 4096;
inline constexpr qsizetype kMaxRtspHead = 16 * 1024;
inline constexpr qsizetype kMaxRtspBody = 64 * 1024;
inline constexpr qsizetype kMaxRtspHandshake = 256 * 1024;

// One message of an RTSP connection over TCP, in either direction.
struct TRtspMessage {
    enum TKind { Frame, Request, Reply };
    TKind Kind = Frame;
    QByteArray Bytes;          // the whole message as it came
    QByteArray Method;         // Request
    QByteArray Uri;            // Request
    int Status = 0;            // Reply
    QByteArray StartLine;      // Request and Reply, without its line end
    QList<QByteArray> Headers; // each header line without its line end
    QByteArray Body;

    // Every value of the named header field (any case), trimmed, in order.
    QList<QByteArray> Values(QByteArrayView name) const;
    // The message as sent on: start line, header lines, body.
    QByteArray Serialized() const;
    // The named field set to value in place of the first one (appended
    // without one); any others dropped.
    void SetHeader(QByteArrayView name, const QByteArray &value);
};

// Splits what one side sends into messages: requests, replies and interleaved
// frames ('$', channel, 16-bit length, an RTP or RTCP packet). Bytes that
// cannot be RTSP fail as soon as they arrive.
class TRtspFraming {
public:
    // The failure when the bytes so far cannot be RTSP or go past a bound; it
    // stays, and later bytes are dropped.
    std::optional<QString> Feed(QByteArrayView bytes);
    // The next whole message; nullopt until one is.
    std::optional<TRtspMessage> Take();

private:
    QByteArrayView Rest() const; // what is not taken yet
    std::optional<QString> Parse();
    std::optional<QString> ScanHead();
    std::optional<QString> TakeHead(qsizetype end);

    QByteArray FBuffer;
    qsizetype FStart = 0; // taken from FBuffer while parsing
    std::deque<TRtspMessage> FReady;
    std::optional<QString> FFailure;
    // The head being read: where its next line starts, how many came.
    qsizetype FScanned = 0;
    qsizetype FLines = 0;
    // A head read whole, waiting for its body.
    std::optional<TRtspMessage> FWaiting;
    qsizetype FWaitingSize = 0;
    qsizetype FHandshake = 0;
    bool FFramesSeen = false;
};
