#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

class TCameraLogin;

// How the picture of a camera stands. Lost: no frame for a while, or the
// stream ended or went away; the stream reconnects by itself. Refused: the
// stream cannot be shown (too large, unreadable, login turned down or of a
// kind that is not sent, a protocol that is not allowed, nothing but
// pictures that do not decode); it is tried again like a lost one.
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
        NotAllowed,
        LoginUnsupported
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
    // As Open, for a camera whose own login is at hand (user and password
    // are its; it outlives the stream's next Open or Close): a picture that
    // the camera's HTTP client fetches answers the camera's challenges from
    // it, so that what its commands learnt saves the picture a 401, and the
    // other way round. Any other stream opens as Open does.
    virtual void OpenCamera(const QString &address, const QString &user, const QString &password,
                            [[maybe_unused]] const TCameraLogin &login) {
        Open(address, user, password);
    }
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
// must only wake the receiver's thread (a mailbox post), never block.
using TPictureNotify = std::function<void()>;

// A stream that polls http(s) pictures with the camera's HTTP client and
// plays rtsp:// streams with the decoder module, which is loaded on the
// first such stream, never for pictures. One that cannot be loaded shows in
// the state of that stream (Refused, its words in the detail), so this never
// fails and leaves *error alone.
std::unique_ptr<TPictureStream> MakePictureStream(TPictureNotify notify, QString *error);
