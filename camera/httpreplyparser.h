#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// Longer lines are cut: a reply of any size costs bounded memory.
inline constexpr qsizetype kMaxReplyLine = 16 * 1024;
// Fifteen hex digits stay within qint64.
inline constexpr qsizetype kMaxChunkSizeDigits = 15;
// Eighteen decimal digits do too.
inline constexpr qsizetype kMaxContentLengthDigits = 18;

// Why a reply cannot be taken.
enum class THttpReplyFailure {
    Version,       // the status line names no HTTP version
    StatusCode,    // its code is not exactly three digits
    HeaderLine,    // a folded line, or a name that is no token right before its colon
    LongLine,      // a line the client takes was longer than kMaxReplyLine
    Challenges,    // more WWW-Authenticate challenges than kMaxChallenges
    ContentLength, // no number, or one differing from one before
    ChunkSize,     // no hex number of at most kMaxChunkSizeDigits digits
    Chunk,         // a chunk's data not followed by its line end
    BodyTooLarge,  // longer than the caller's bound
    Closed,        // the connection ended before the reply did
};

struct THttpReplyError {
    THttpReplyFailure Kind;
    QString Message; // the error line's words; quoted bytes as ShownText shows them
};

// The status code of a reply's status line (given without its line end), or
// why the line is not one.
std::variant<int, THttpReplyError> ParseStatusLine(QByteArrayView line);

// What the client takes from a reply's header section.
struct THttpReplyHead {
    QByteArray Location;
    QList<QByteArray> Authenticate; // every WWW-Authenticate value, in order
};

// One header line, without its line end, into head; cut: the line was longer
// than kMaxReplyLine and this is its start. The error when the line makes the
// reply one that cannot be trusted: a folded line, a name that is no token or
// ends in a space, a cut line that head would take, one challenge too many.
std::optional<THttpReplyError> TakeHeaderLine(QByteArrayView line, bool cut, THttpReplyHead &head);

// How a reply's body ends, as its header lines tell.
struct THttpFraming {
    bool Encoded = false;         // a Transfer-Encoding came: any Content-Length is ignored
    bool Chunked = false;         // the last transfer coding is chunked
    std::optional<qint64> Length; // nullopt: the body ends when the connection does
};

// One header line into framing, as TakeHeaderLine; the error when the line
// leaves the body's end in doubt: a Content-Length that is no number or
// differs from one before, a cut line framing would take.
std::optional<THttpReplyError> TakeFramingLine(QByteArrayView line, bool cut,
                                               THttpFraming &framing);

// The framing of one reply to a GET, fed the bytes as they come: no I/O.
// Interim replies (1xx but 101) are passed over, head and all. Every line
// may end in CRLF or in a bare LF; bytes after the reply are not taken.
//
// A final status line stops the parser with Status; what it reads on is
// the caller's choice then: the status line alone (nothing called), the head
// (ReadHead), or the head and the body (ReadBody).
class THttpReplyParser {
public:
    enum class TEvent {
        More,   // every byte given was taken: more are needed
        Status, // a final status line: Status() has its code
        Head,   // the header section has ended: Head() and Framing() are complete
        Body,   // the step's Piece is the body's next part
        End,    // the reply is complete
        Failed, // Error() says why; no byte is taken any more
    };
    struct TStep {
        TEvent Event = TEvent::More;
        qsizetype Taken = 0;  // bytes of the input taken up to the event
        QByteArrayView Piece; // a Body's bytes, within the input
    };

    // Takes bytes up to the next event. Status, Head, Body: call again with
    // the rest. More: all was taken. End and Failed stay.
    TStep Feed(QByteArrayView bytes);
    // The peer has ended the connection: the next event, as Feed. A line cut
    // short by the end counts as a line; a body that runs to the connection's
    // end is complete; a reply that lacks more has failed as Closed.
    TStep Finish();

    // After Status: the header lines are read, and the reply ends with them.
    void ReadHead();
    // After Status: the head, then the body, of a reply that has one (not
    // 1xx, 204 or 304); a body longer than maxBytes fails as BodyTooLarge.
    void ReadBody(qsizetype maxBytes);

    bool Answered() const { return FAnswered; } // a status line came, whatever it said
    int Status() const { return FStatus; }
    const THttpReplyHead &Head() const { return FHead; }
    const THttpFraming &Framing() const { return FFraming; }
    const THttpReplyError &Error() const { return *FError; }

private:
    enum class TState {
        StatusLine,
        AfterStatus, // until ReadHead or ReadBody, the reply has ended
        HeadLine,
        BodyStart, // the head's end reported, the framing not yet acted on
        BodyLength,
        BodyToEnd,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Done,
        Failed,
    };
    enum class TExtent { StatusLine, Head, Body };

    // The line complete in FLine: an event, or More to read on.
    TEvent TakeLine();
    TEvent TakeLine(QByteArrayView line, bool cut);
    TEvent StartBody();
    THttpReplyError BodyTooLarge() const;
    TEvent Fail(THttpReplyError error);

    TState FState = TState::StatusLine;
    TExtent FExtent = TExtent::StatusLine;
    bool FAnswered = false;
    bool FInterim = false;
    int FStatus = 0;
    THttpReplyHead FHead;
    THttpFraming FFraming;
    std::optional<THttpReplyError> FError;
    // The line so far: at most one byte over kMaxReplyLine, for the carriage
    // return of a line of just the limit.
    QByteArray FLine;
    bool FLineStarted = false;
    bool FLineCut = false;
    qsizetype FMaxBody = 0;
    qsizetype FBodyTaken = 0;
    qint64 FLeft = 0; // of the body's length or of the chunk
};
