/*
 * Splits the bytes one side of an RTSP-over-TCP connection sends into messages, failing as soon as
 * they cannot be RTSP or pass a bound. Feed appends to FBuffer and runs Parse. Parse takes '$'
 * interleaved frames whole and otherwise has ScanHead check a head line by line as bytes arrive. A
 * whole head goes to TakeHead, which parses it into FWaiting, and Parse then waits for head and
 * body together before queuing the message. FStart marks what was taken, and Feed drops those
 * bytes once per call; Take hands the queued messages out in order.
 */
#include "rtspframing.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// A few of the peer's bytes for a message, control bytes escaped.
QString Shown(QByteArrayView bytes) {
    // Shows at most 24 bytes, in double quotes. Printable ASCII is kept; any other byte becomes \x
    // and two lowercase hex digits, so a line feed shows as \x0a.
    QString shown;
    for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), 24))) {
        if (uchar(c) >= 0x20 && uchar(c) < 0x7f)
            shown += QLatin1Char(c);
        else
            shown += u"\\x"_s + QString::number(uint(uchar(c)), 16).rightJustified(2, u'0');
    }
    return u'"' + shown + u'"';
}

// The characters a header name may be made of; TakeHead checks each byte before the colon with it.
bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A start line's bytes: printable ASCII. A header's: no control byte but a tab.
bool IsLineChar(char c, bool startLine) {
    // A start line refuses tab and every byte from 0x7f up. A header line accepts bytes from 0x80
    // up but not DEL. The carriage return at a line's end is cut before this check, so a bare one
    // inside a line fails.
    if (startLine)
        return uchar(c) >= 0x20 && uchar(c) < 0x7f;
    return c == '\t' || (uchar(c) >= 0x20 && uchar(c) != 0x7f);
}

// What a start line's first word may be so far: "RTSP/1.0" or a method.
bool MayStartMessage(QByteArrayView word) {
    // Also called on a partial first word, so a peer sending lowercase or binary bytes fails at
    // its first bytes, not after a whole line. A word of more than 32 characters fails.
    if (word.size() > 32)
        return false;
    for (const char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '/' || c == '.'))
            return false;
    return true;
}

// Lets both CRLF and bare LF end a line.
QByteArrayView WithoutCarriageReturn(QByteArrayView line) {
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

QList<QByteArray> TRtspMessage::Values(QByteArrayView name) const {
    QList<QByteArray> values;
    for (const QByteArray &line : Headers) {
        const qsizetype colon = line.indexOf(':');
        if (colon == name.size() &&
            QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            values.append(line.mid(colon + 1).trimmed());
    }
    return values;
}

QByteArray TRtspMessage::Serialized() const {
    // Frames go on byte for byte.
    if (Kind == Frame)
        return Bytes;
    // Rebuilt with CRLF whatever line ends came. Content-Length is left as it stands in Headers
    // and is not worked out from Body.
    QByteArray serialized = StartLine + "\r\n";
    for (const QByteArray &line : Headers)
        serialized += line + "\r\n";
    return serialized + "\r\n" + Body;
}

void TRtspMessage::SetHeader(QByteArrayView name, const QByteArray &value) {
    const QByteArray line = name.toByteArray() + ": " + value;
    bool set = false;
    // i only moves on past a kept or replaced line, since removeAt shifts the next line into i.
    // With Location as name, [Location: a, X: y, location: b] becomes [Location: value, X: y].
    for (qsizetype i = 0; i < Headers.size();) {
        const qsizetype colon = Headers[i].indexOf(':');
        if (colon != name.size() ||
            QByteArrayView(Headers[i]).first(colon).compare(name, Qt::CaseInsensitive) != 0) {
            ++i;
        } else if (!set) {
            Headers[i++] = line;
            set = true;
        } else {
            Headers.removeAt(i);
        }
    }
    if (!set)
        Headers.append(line);
}

std::optional<QString> TRtspFraming::Feed(QByteArrayView bytes) {
    // After one failure, every later call gives back the same failure and drops its bytes.
    if (FFailure)
        return FFailure;
    FBuffer += bytes;
    FFailure = Parse();
    // Once per feed, not per message: a read brings dozens of frames.
    FBuffer.remove(0, FStart);
    FStart = 0;
    // Nothing half-read stays after a failure.
    if (FFailure)
        FBuffer.clear();
    return FFailure;
}

std::optional<TRtspMessage> TRtspFraming::Take() {
    if (FReady.empty())
        return std::nullopt;
    TRtspMessage message = std::move(FReady.front());
    FReady.pop_front();
    return message;
}

QByteArrayView TRtspFraming::Rest() const {
    return QByteArrayView(FBuffer).sliced(FStart);
}

std::optional<QString> TRtspFraming::Parse() {
    while (!Rest().isEmpty()) {
        const QByteArrayView rest = Rest();
        // FStart has not moved past the waiting head, so FWaitingSize counts from the head's first
        // byte.
        if (FWaiting) {
            if (rest.size() < FWaitingSize)
                return std::nullopt;
            TRtspMessage message = std::move(*FWaiting);
            FWaiting.reset();
            // Bytes holds head and body, and Body becomes their last Body.size() bytes. For a
            // 120-byte head with Content-Length 30, FWaitingSize is 150 and Body is
            // Bytes.sliced(120).
            message.Bytes = rest.first(FWaitingSize).toByteArray();
            message.Body = message.Bytes.sliced(message.Bytes.size() - message.Body.size());
            FStart += FWaitingSize;
            FReady.push_back(std::move(message));
            continue;
        }
        if (rest.front() == '$') {
            if (rest.size() < 4)
                return std::nullopt;
            // Bytes 2 and 3 are the length, high byte first; the channel byte is not checked.
            // Bytes 0x01 0x2c give 300, so the frame takes 304 bytes.
            const qsizetype length = qsizetype(uchar(rest[2])) << 8 | uchar(rest[3]);
            // RTCP's shortest packet is 4 bytes; both are of version 2.
            if (length < 4)
                return u"An interleaved frame of %1 bytes"_s.arg(length);
            // Checked as soon as the fifth byte is here, before the whole frame. The packet's
            // first byte has the version in its top two bits.
            if (rest.size() > 4 && uchar(rest[4]) >> 6 != 2)
                return u"An interleaved frame that is neither RTP nor RTCP"_s;
            if (rest.size() < 4 + length)
                return std::nullopt;
            TRtspMessage frame;
            frame.Bytes = rest.first(4 + length).toByteArray();
            FStart += 4 + length;
            // From the first frame on, messages no longer count toward kMaxRtspHandshake.
            FFramesSeen = true;
            FReady.push_back(std::move(frame));
            continue;
        }
        if (const std::optional<QString> failure = ScanHead())
            return failure;
        // A head still cut short waits for more bytes; a whole one loops round to wait for its
        // body.
        if (!FWaiting)
            return std::nullopt;
    }
    return std::nullopt;
}

// Reads the head's lines as far as they came; a whole head becomes FWaiting.
std::optional<QString> TRtspFraming::ScanHead() {
    const QByteArrayView rest = Rest();
    for (;;) {
        // end and FScanned are offsets into Rest(). Lines already checked are not checked again on
        // the next Feed.
        const qsizetype end = rest.indexOf('\n', FScanned);
        const QByteArrayView line = WithoutCarriageReturn(
            rest.sliced(FScanned).first((end < 0 ? rest.size() : end) - FScanned));
        const bool startLine = FLines == 0;
        const bool whole = end >= 0;
        // A line cut here may still end in its carriage return.
        const QByteArrayView checked = whole || !line.endsWith('\r') ? line : line.chopped(1);
        for (const char c : checked)
            if (!IsLineChar(c, startLine))
                return u"Not RTSP: "_s + Shown(rest.sliced(FScanned));
        if (startLine) {
            const qsizetype space = checked.indexOf(' ');
            // A message cannot begin with a blank line.
            if (checked.isEmpty() && whole)
                return u"Not RTSP: an empty line"_s;
            // Only the first word is checked, or the whole line while no space has come yet.
            if (!MayStartMessage(space < 0 ? checked : checked.first(space)))
                return u"Not RTSP: "_s + Shown(rest.sliced(FScanned));
        }
        // Counts a partial line too, so a line with no newline fails once it passes the bound,
        // without waiting for its end.
        if (line.size() > kMaxRtspLine)
            return u"A line of more than %1 bytes"_s.arg(kMaxRtspLine);
        // Measured from the message's first byte to this line's newline, or to the end of what
        // came.
        if ((whole ? end : rest.size()) > kMaxRtspHead)
            return u"A message head of more than %1 bytes"_s.arg(kMaxRtspHead);
        if (!whole)
            return std::nullopt;
        ++FLines;
        FScanned = end + 1;
        // An empty line ends the head. headEnd counts every byte of the head, including that empty
        // line. The counters are reset first, so the next head's scan starts afresh.
        if (line.isEmpty()) {
            const qsizetype headEnd = FScanned;
            FScanned = 0;
            FLines = 0;
            return TakeHead(headEnd);
        }
    }
}

std::optional<QString> TRtspFraming::TakeHead(qsizetype end) {
    // A reply is "RTSP/1." and one digit, three status digits, then an optional reason; a request
    // is a method of capitals, '_' or '-', a URI without whitespace, and the version.
    static const QRegularExpression replyLine(u"^RTSP/1\\.[0-9] ([0-9]{3})( .*)?$"_s);
    static const QRegularExpression requestLine(u"^([A-Z_-]+) (\\S+) RTSP/1\\.[0-9]$"_s);
    TRtspMessage message;
    // Splitting on '\n' gives the start line, the header lines, the empty line and an empty piece
    // after the last newline.
    const QList<QByteArray> lines = Rest().first(end).toByteArray().split('\n');
    message.StartLine = WithoutCarriageReturn(lines.front()).toByteArray();
    const QString start = QString::fromLatin1(message.StartLine);
    if (const QRegularExpressionMatch reply = replyLine.match(start); reply.hasMatch()) {
        message.Kind = TRtspMessage::Reply;
        message.Status = reply.captured(1).toInt();
    } else if (const QRegularExpressionMatch request = requestLine.match(start);
               request.hasMatch()) {
        message.Kind = TRtspMessage::Request;
        message.Method = request.captured(1).toLatin1();
        message.Uri = request.captured(2).toLatin1();
    } else {
        return u"Not an RTSP start line: "_s + Shown(message.StartLine);
    }
    // The last two are the empty line and what follows it.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        const QByteArrayView line = WithoutCarriageReturn(lines[i]);
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, a colon at its start, or a non-token byte before it fails. A
        // folded continuation line that starts with whitespace therefore fails too.
        if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, IsTokenChar))
            return u"Not an RTSP header line: "_s + Shown(line);
        message.Headers.append(line.toByteArray());
    }
    qsizetype length = 0;
    const QList<QByteArray> lengths = message.Values("Content-Length");
    for (const QByteArray &value : lengths) {
        // A repeated Content-Length is accepted only when every copy is the same.
        if (value != lengths.front())
            return u"Content-Length given twice, and differently"_s;
        // At most 12 digits, so toLongLong cannot overflow. Values like "+5" or "1e3" fail;
        // surrounding spaces were trimmed by Values.
        bool number =
            !value.isEmpty() && value.size() <= 12 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        const qint64 declared = number ? value.toLongLong() : -1;
        if (!number)
            return u"Content-Length is no number: "_s + Shown(value);
        if (declared > kMaxRtspBody)
            return u"A message declaring %1 bytes, more than %2"_s.arg(declared).arg(kMaxRtspBody);
        length = qsizetype(declared);
    }
    // Until the first frame, the head and declared body of every message add up toward
    // kMaxRtspHandshake.
    if (!FFramesSeen) {
        FHandshake += end + length;
        if (FHandshake > kMaxRtspHandshake)
            return u"More than %1 bytes of messages before the picture"_s.arg(kMaxRtspHandshake);
    }
    // Body is sized only so that Parse knows its length; Parse replaces it with the real bytes.
    message.Body.resize(length);
    FWaiting = std::move(message);
    FWaitingSize = end + length;
    return std::nullopt;
}
