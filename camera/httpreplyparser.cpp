#include "httpreplyparser.h"

#include "challenge.h"
#include "errorline.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

THttpReplyError LongLine() {
    return {THttpReplyFailure::LongLine,
            u"Header line in response longer than %1 bytes"_s.arg(kMaxReplyLine)};
}

// The size of a chunk from its size line, nullopt when the line is none.
std::optional<qint64> ChunkSize(QByteArrayView line, bool cut) {
    if (cut)
        return std::nullopt;
    const qsizetype extension = line.indexOf(';');
    const QByteArrayView digits = (extension < 0 ? line : line.first(extension)).trimmed();
    if (digits.isEmpty() || digits.size() > kMaxChunkSizeDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); }))
        return std::nullopt;
    return digits.toLongLong(nullptr, 16);
}

bool HasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

std::variant<int, THttpReplyError> ParseStatusLine(QByteArrayView line) {
    const qsizetype firstSpace = line.indexOf(' ');
    const QByteArrayView version = firstSpace < 0 ? line : line.first(firstSpace);
    if (!version.startsWith("HTTP/"))
        return THttpReplyError{
            THttpReplyFailure::Version,
            u"Invalid protocol version in response: \"%1\""_s.arg(ShownText(version))};
    QByteArrayView code = firstSpace < 0 ? QByteArrayView() : line.sliced(firstSpace + 1);
    if (const qsizetype space = code.indexOf(' '); space >= 0)
        code = code.first(space);
    // Exactly three digits: "0200" is no 200.
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), IsDigit))
        return THttpReplyError{THttpReplyFailure::StatusCode,
                               u"Invalid response status code: %1"_s.arg(ShownText(code))};
    return code.toInt();
}

std::optional<THttpReplyError> TakeHeaderLine(QByteArrayView line, bool cut, THttpReplyHead &head) {
    // A folded line would continue the one before: a camera could slip in a
    // second Location that way. A name must be a token right before its colon.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, IsTokenChar))
        return THttpReplyError{THttpReplyFailure::HeaderLine,
                               u"Malformed header line in response: \"%1\""_s.arg(ShownText(line))};
    const QByteArrayView name = line.first(colon);
    const bool location = name.compare("location", Qt::CaseInsensitive) == 0;
    const bool authenticate = name.compare("www-authenticate", Qt::CaseInsensitive) == 0;
    if (!location && !authenticate)
        return std::nullopt;
    // Only the start of it came in: what it says is not what the camera sent.
    if (cut)
        return LongLine();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    if (location) {
        head.Location = value;
    } else {
        if (head.Authenticate.size() == kMaxChallenges)
            return THttpReplyError{THttpReplyFailure::Challenges,
                                   u"Too many challenges in WWW-Authenticate header in response"_s};
        head.Authenticate.append(value);
    }
    return std::nullopt;
}

std::optional<THttpReplyError> TakeFramingLine(QByteArrayView line, bool cut,
                                               THttpFraming &framing) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    const QByteArrayView name = line.first(colon);
    const bool length = name.compare("content-length", Qt::CaseInsensitive) == 0;
    const bool encoding = name.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
    if (!length && !encoding)
        return std::nullopt;
    if (cut)
        return LongLine();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (encoding) {
        // Only the last coding tells how the body ends.
        const qsizetype comma = value.lastIndexOf(',');
        const QByteArrayView last = (comma < 0 ? value : value.sliced(comma + 1)).trimmed();
        framing.Encoded = true;
        framing.Chunked = last.compare("chunked", Qt::CaseInsensitive) == 0;
        return std::nullopt;
    }
    bool ok = !value.isEmpty() && value.size() <= kMaxContentLengthDigits &&
              std::all_of(value.begin(), value.end(), IsDigit);
    const qint64 number = ok ? value.toLongLong(&ok) : 0;
    if (!ok || (framing.Length && *framing.Length != number))
        return THttpReplyError{
            THttpReplyFailure::ContentLength,
            u"Invalid Content-Length value in response: \"%1\""_s.arg(ShownText(value))};
    framing.Length = number;
    return std::nullopt;
}

THttpReplyParser::TStep THttpReplyParser::Feed(QByteArrayView bytes) {
    qsizetype at = 0;
    for (;;) {
        const qsizetype left = bytes.size() - at;
        switch (FState) {
        case TState::AfterStatus:
        case TState::Done:
            return {TEvent::End, at, {}};
        case TState::Failed:
            return {TEvent::Failed, at, {}};
        case TState::BodyStart:
            if (const TEvent event = StartBody(); event != TEvent::More)
                return {event, at, {}};
            continue;
        case TState::BodyLength:
        case TState::ChunkData: {
            if (left == 0)
                return {TEvent::More, at, {}};
            const qsizetype taken = qsizetype(std::min<qint64>(FLeft, left));
            const QByteArrayView piece = bytes.sliced(at, taken);
            at += taken;
            FLeft -= taken;
            FBodyTaken += taken;
            if (FLeft == 0)
                FState = FState == TState::BodyLength ? TState::Done : TState::ChunkEnd;
            return {TEvent::Body, at, piece};
        }
        case TState::BodyToEnd:
            if (left == 0)
                return {TEvent::More, at, {}};
            if (left > FMaxBody - FBodyTaken)
                return {Fail(BodyTooLarge()), at, {}};
            FBodyTaken += left;
            return {TEvent::Body, bytes.size(), bytes.sliced(at)};
        case TState::StatusLine:
        case TState::HeadLine:
        case TState::ChunkSize:
        case TState::ChunkEnd:
        case TState::Trailer: {
            if (left == 0)
                return {TEvent::More, at, {}};
            const char *begin = bytes.data() + at;
            const auto *lineEnd = static_cast<const char *>(std::memchr(begin, '\n', size_t(left)));
            const qsizetype length = lineEnd ? lineEnd - begin : left;
            const qsizetype room = kMaxReplyLine + 1 - FLine.size();
            FLineCut = FLineCut || length > room;
            FLine.append(begin, std::min(length, std::max<qsizetype>(room, 0)));
            FLineStarted = true;
            at += length + (lineEnd ? 1 : 0);
            if (!lineEnd)
                return {TEvent::More, at, {}};
            if (const TEvent event = TakeLine(); event != TEvent::More)
                return {event, at, {}};
            continue;
        }
        }
    }
}

THttpReplyParser::TStep THttpReplyParser::Finish() {
    for (;;) {
        if (FLineStarted) {
            if (const TEvent event = TakeLine(); event != TEvent::More)
                return {event, 0, {}};
            continue;
        }
        switch (FState) {
        case TState::AfterStatus:
        case TState::Done:
            return {TEvent::End, 0, {}};
        case TState::Failed:
            return {TEvent::Failed, 0, {}};
        case TState::BodyStart:
            if (const TEvent event = StartBody(); event != TEvent::More)
                return {event, 0, {}};
            continue;
        // Trailer lines carry nothing the client uses; a peer that ends
        // without the last empty line has still sent the whole body.
        case TState::BodyToEnd:
        case TState::Trailer:
            FState = TState::Done;
            return {TEvent::End, 0, {}};
        case TState::StatusLine:
        case TState::HeadLine:
        case TState::BodyLength:
        case TState::ChunkSize:
        case TState::ChunkData:
        case TState::ChunkEnd:
            return {Fail({THttpReplyFailure::Closed, u"Error reading data from socket"_s}), 0, {}};
        }
    }
}

void THttpReplyParser::ReadHead() {
    if (FState != TState::AfterStatus)
        return;
    FExtent = TExtent::Head;
    FState = TState::HeadLine;
}

void THttpReplyParser::ReadBody(qsizetype maxBytes) {
    if (FState != TState::AfterStatus)
        return;
    FExtent = TExtent::Body;
    FMaxBody = maxBytes;
    FState = TState::HeadLine;
}

THttpReplyParser::TEvent THttpReplyParser::TakeLine() {
    QByteArrayView line = FLine;
    if (line.endsWith('\r'))
        line.chop(1);
    const bool cut = FLineCut || line.size() > kMaxReplyLine;
    line = line.first(std::min(line.size(), kMaxReplyLine));
    const TEvent event = TakeLine(line, cut);
    FLine.clear();
    FLineStarted = false;
    FLineCut = false;
    return event;
}

THttpReplyParser::TEvent THttpReplyParser::TakeLine(QByteArrayView line, bool cut) {
    switch (FState) {
    case TState::StatusLine: {
        FAnswered = true;
        std::variant<int, THttpReplyError> status = ParseStatusLine(line);
        if (auto *error = std::get_if<THttpReplyError>(&status))
            return Fail(std::move(*error));
        const int code = std::get<int>(status);
        FHead = {};
        // 101 would switch protocols: a final reply the client does not expect.
        FInterim = code >= 100 && code < 200 && code != 101;
        if (FInterim) {
            FState = TState::HeadLine;
            return TEvent::More;
        }
        FStatus = code;
        FState = TState::AfterStatus;
        return TEvent::Status;
    }
    case TState::HeadLine:
        if (line.isEmpty()) {
            if (FInterim) {
                FState = TState::StatusLine;
                return TEvent::More;
            }
            FState =
                FExtent == TExtent::Body && HasBody(FStatus) ? TState::BodyStart : TState::Done;
            return TEvent::Head;
        }
        if (std::optional<THttpReplyError> error = TakeHeaderLine(line, cut, FHead))
            return Fail(std::move(*error));
        if (FExtent == TExtent::Body && !FInterim) {
            if (std::optional<THttpReplyError> error = TakeFramingLine(line, cut, FFraming))
                return Fail(std::move(*error));
        }
        return TEvent::More;
    case TState::ChunkSize: {
        const std::optional<qint64> size = ChunkSize(line, cut);
        if (!size)
            return Fail({THttpReplyFailure::ChunkSize,
                         u"Invalid chunk size in response: \"%1\""_s.arg(ShownText(line))});
        if (*size == 0) {
            FState = TState::Trailer;
        } else if (*size > FMaxBody - FBodyTaken) {
            return Fail(BodyTooLarge());
        } else {
            FLeft = *size;
            FState = TState::ChunkData;
        }
        return TEvent::More;
    }
    case TState::ChunkEnd:
        if (!line.isEmpty())
            return Fail({THttpReplyFailure::Chunk,
                         u"Malformed chunk in response: \"%1\""_s.arg(ShownText(line))});
        FState = TState::ChunkSize;
        return TEvent::More;
    case TState::Trailer:
        if (line.isEmpty())
            FState = TState::Done;
        return TEvent::More;
    case TState::AfterStatus:
    case TState::BodyStart:
    case TState::BodyLength:
    case TState::BodyToEnd:
    case TState::ChunkData:
    case TState::Done:
    case TState::Failed:
        break;
    }
    return TEvent::More;
}

THttpReplyParser::TEvent THttpReplyParser::StartBody() {
    if (FFraming.Chunked) {
        FState = TState::ChunkSize;
    } else if (FFraming.Encoded || !FFraming.Length) {
        FState = TState::BodyToEnd;
    } else if (*FFraming.Length > FMaxBody) {
        return Fail(BodyTooLarge());
    } else {
        FLeft = *FFraming.Length;
        FState = FLeft == 0 ? TState::Done : TState::BodyLength;
    }
    return TEvent::More;
}

THttpReplyError THttpReplyParser::BodyTooLarge() const {
    return {THttpReplyFailure::BodyTooLarge, u"Reply body larger than %1 bytes"_s.arg(FMaxBody)};
}

THttpReplyParser::TEvent THttpReplyParser::Fail(THttpReplyError error) {
    FError = std::move(error);
    FState = TState::Failed;
    return TEvent::Failed;
}
