#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

// How the picture of a camera stands. Lost: no frame for a while, or the
// stream ended or went away; the stream reconnects by itself. Refused: the
// stream cannot be shown (too large, unreadable, login turned down, a
// protocol that is not allowed, nothing but pictures that do not decode); it
// is tried again like a lost one.
struct TPictureState {
    enum TKind { Closed, Connecting, Playing, Lost, Refused };
    enum TReason {
        NoReason,
        NoAnswer,
        Ended,
        TooLarge,
        Unreadable,
        Undecodable,
        LoginRefused,
        NotAllowed
    };
    TKind Kind = Closed;
    TReason Reason = NoReason;
    QTime LastFrame; // when the newest frame was decoded; null before the first
    QString Detail;  // the decoder's own words, never with credentials; may be empty

    friend bool operator==(const TPictureState &, const TPictureState &) = default;
};

// One camera's live picture, decoded on a thread of its own. Only the newest
// frame ever waits for the screen: a slow screen drops frames, it never
// queues them.
class TPictureStream {
public:
    virtual ~TPictureStream() = default; // closes, then joins its thread

    // address: an rtsp:// stream, or an http(s):// /snapshot.jpg polled in
    // turn. user empty: no login. Replaces what was open.
    virtual void Open(const QString &address, const QString &user, const QString &password) = 0;
    // Stops decoding and closes the connection at once.
    virtual void Close() = 0;
    // Frames come scaled to fit pixels with their aspect ratio kept; an empty
    // size gives them as decoded.
    virtual void SetTargetSize(const QSize &pixels) = 0;
    // The newest frame decoded since the last call, or a null image.
    virtual QImage TakeFrame() = 0;
    virtual TPictureState State() const = 0;
};

// Called on the stream's own thread whenever a frame or the state is new. It
// must only post to the receiver's thread, never block.
using TPictureNotify = std::function<void()>;

// The decoder is loaded on the first call, not at start-up: nullptr, with
// *error saying why, when it cannot be.
std::unique_ptr<TPictureStream> MakePictureStream(TPictureNotify notify, QString *error);
