/*
 * Tests a streaming HTTP reply parser by feeding each table row's reply to it whole, split into
 * two pieces at every byte, and one byte at a time. Read drives one parser through Feed and then
 * Finish. It acts on each event as a client keeping every event would, choosing after the final
 * status whether to read the head or the body, and checks the parser's stepping contract along the
 * way. Its result is a TOutcome, which Shown renders as one string, and every way of feeding must
 * give the same string as the row's expected outcome.
 */
#include "challenge.h"
#include "httpreplyparser.h"

#include <QByteArrayList>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The body bound passed to ReadBody. Rows such as "just the bound" at 16 bytes and "Content-Length
// over the bound" at 17 sit on either side of it, and the expected failure message names the same
// 16.
constexpr qsizetype kMaxBody = 16;

// How far the caller reads on after the final status line.
enum class TExtent { StatusLine, Head, Body };

// What one reply yields to a caller that keeps every event.
struct TOutcome {
    // Zero means no final status was seen, which is what NoFinalStatus expects.
    int status = 0;
    QByteArray location;
    QByteArrayList authenticate;
    QByteArray body;
    std::optional<THttpReplyFailure> failure; // nullopt: the reply ended
    QString message;                          // of the failure; not compared when empty
    bool needsEnd = false;                    // the outcome came only once the connection ended
    qsizetype untaken = 0;                    // bytes after the reply's end

    // Each builder returns a changed copy and leaves this one alone, so rows chain them, as in
    // Replied(200).Body("hello").Untaken(8).
    TOutcome Location(const QByteArray &value) const { return With(&TOutcome::location, value); }
    TOutcome Challenges(const QByteArrayList &values) const {
        return With(&TOutcome::authenticate, values);
    }
    TOutcome Body(const QByteArray &value) const { return With(&TOutcome::body, value); }
    // Sets the kind and its message together. The default empty message makes the comparison leave
    // the message out, so such a row checks only the kind.
    TOutcome Fails(THttpReplyFailure kind, const QString &words = {}) const {
        return With(&TOutcome::failure, std::optional(kind)).With(&TOutcome::message, words);
    }
    TOutcome AtEnd() const { return With(&TOutcome::needsEnd, true); }
    TOutcome Untaken(qsizetype count) const { return With(&TOutcome::untaken, count); }
    // Assigns through a pointer to member, so one template serves every field. T is deduced from
    // both arguments, which is why Fails wraps the kind in std::optional to match the failure
    // field's type.
    template <typename T> TOutcome With(T TOutcome::*field, const T &value) const {
        TOutcome changed = *this;
        changed.*field = value;
        return changed;
    }

    // Only the first 40 bytes of the location and the first 80 of the '|'-joined challenges enter
    // the string, while the challenge count appears in full. The body is percent-encoded so that
    // control bytes stay readable in a failure message.
    QString Shown(bool withMessage) const {
        QString shown =
            u"status %1, location \"%2\", %3 challenge(s) [%4], body \"%5\""_s.arg(status)
                .arg(QString::fromLatin1(location.left(40)))
                .arg(authenticate.size())
                .arg(QString::fromLatin1(authenticate.join('|').left(80)))
                .arg(QString::fromLatin1(body.toPercentEncoding()));
        // A failure shows as the enum's integer value, and any outcome without one counts as
        // ended.
        shown += failure ? u", failed (%1)"_s.arg(int(*failure)) : u", ended"_s;
        if (withMessage)
            shown += u" \""_s + message + u'"';
        shown += needsEnd ? u" at the connection's end"_s : u" before the connection's end"_s;
        // The untaken count appears only for a reply that ended, so failing rows are never
        // compared on it.
        if (!failure)
            shown += u", %1 byte(s) untaken"_s.arg(untaken);
        return shown;
    }
};
} // namespace

// Lets QTest columns and QFETCH carry these custom types by value.
Q_DECLARE_METATYPE(TExtent)
Q_DECLARE_METATYPE(TOutcome)

namespace {
// The expected outcome when the parser fails before any final status: status stays 0 and every
// other field starts empty.
TOutcome NoFinalStatus() {
    return {};
}

// The expected outcome of a reply whose final status was read. Rows chain builders onto it for the
// rest.
TOutcome Replied(int status) {
    TOutcome outcome;
    outcome.status = status;
    return outcome;
}

// The reply fed in the given pieces, the connection ended after the last;
// what the parser broke of its contract on the way, if anything.
std::variant<TOutcome, QString> Read(const QList<QByteArrayView> &pieces, TExtent extent) {
    // One parser per call, so each way of feeding a row starts from a fresh state.
    THttpReplyParser parser;
    TOutcome outcome;
    int statuses = 0;
    // Applies one event. It returns a description when the event breaks the parser's contract, and
    // nullopt otherwise.
    const auto act = [&](const THttpReplyParser::TStep &step) -> std::optional<QString> {
        switch (step.Event) {
        case THttpReplyParser::TEvent::More:
            break;
        case THttpReplyParser::TEvent::Status:
            // Interim statuses such as 100 or 103 must not surface; only the one final status may.
            if (++statuses > 1)
                return u"a second Status"_s;
            outcome.status = parser.Status();
            // This is the client's choice after the status. Head asks for the header fields, and
            // Body asks for the head and a body of at most kMaxBody bytes. StatusLine asks for
            // nothing more, and the rows then expect the reply to end with the rest untaken.
            if (extent == TExtent::Head)
                parser.ReadHead();
            else if (extent == TExtent::Body)
                parser.ReadBody(kMaxBody);
            break;
        case THttpReplyParser::TEvent::Head:
            outcome.location = parser.Head().Location;
            outcome.authenticate = parser.Head().Authenticate;
            break;
        case THttpReplyParser::TEvent::Body:
            // Each Body event must carry bytes. The body is the concatenation of its pieces,
            // whatever the split.
            if (step.Piece.isEmpty())
                return u"an empty Body"_s;
            outcome.body += step.Piece;
            break;
        case THttpReplyParser::TEvent::End:
            break;
        case THttpReplyParser::TEvent::Failed:
            // Failed ends the loops below, so this is set at most once.
            outcome.failure = parser.Error().Kind;
            outcome.message = parser.Error().Message;
            break;
        }
        return std::nullopt;
    };
    // End and Failed are the two terminal events; after either, no more bytes are fed.
    const auto ends = [](const THttpReplyParser::TStep &step) {
        return step.Event == THttpReplyParser::TEvent::End ||
               step.Event == THttpReplyParser::TEvent::Failed;
    };
    bool over = false;
    // Counts every byte up front, and subtracts each step's Taken. What remains is the untaken
    // count: with "Content-Length: 5" and "helloHTTP/1.1", the 8 bytes of "HTTP/1.1" remain.
    qsizetype left = 0;
    for (const QByteArrayView piece : pieces)
        left += piece.size();
    for (const QByteArrayView piece : pieces) {
        QByteArrayView rest = piece;
        // Every event but More takes at least one byte or ends the reply.
        for (qsizetype steps = 0; !over; ++steps) {
            // Guards against a parser that loops without taking bytes: a piece of n bytes allows
            // at most n + 4 steps before the run fails.
            if (steps > piece.size() + 4)
                return u"no progress"_s;
            const THttpReplyParser::TStep step = parser.Feed(rest);
            // Taken must lie within the bytes offered, or the slicing of rest below would go out
            // of its bounds.
            if (step.Taken < 0 || step.Taken > rest.size())
                return u"took %1 of %2 bytes"_s.arg(step.Taken).arg(rest.size());
            // A Body piece must be a view into the bytes this step took, not into bytes still
            // ahead or elsewhere.
            if (!step.Piece.isEmpty() &&
                (step.Piece.data() < rest.data() ||
                 step.Piece.data() + step.Piece.size() > rest.data() + step.Taken))
                return u"a Body outside the bytes taken"_s;
            rest = rest.sliced(step.Taken);
            left -= step.Taken;
            // More means the parser wants more input. It must have taken all it was offered, so
            // the next piece carries on exactly where this one stopped.
            if (step.Event == THttpReplyParser::TEvent::More) {
                if (!rest.isEmpty())
                    return u"More with bytes left"_s;
                break;
            }
            if (const std::optional<QString> broken = act(step))
                return *broken;
            over = ends(step);
        }
    }
    // Recorded before Finish, so untaken counts only bytes fed but never taken. needsEnd marks
    // outcomes that arrived only with the connection's end.
    outcome.untaken = left;
    outcome.needsEnd = !over;
    // Finish stands for the connection's end. It is called until a terminal event comes, at most
    // four times.
    for (int finishes = 0; !over; ++finishes) {
        if (finishes == 4)
            return u"no end after the connection's end"_s;
        const THttpReplyParser::TStep step = parser.Finish();
        if (const std::optional<QString> broken = act(step))
            return *broken;
        over = ends(step);
    }
    // The last event stays.
    const THttpReplyParser::TEvent last =
        outcome.failure ? THttpReplyParser::TEvent::Failed : THttpReplyParser::TEvent::End;
    if (parser.Feed("HTTP/1.1 200 OK\r\n\r\n").Event != last || parser.Finish().Event != last)
        return u"the last event did not stay"_s;
    return outcome;
}

// A line of exactly size bytes: start padded with 'a'. size must be at least start.size(). For
// lineOf(kMaxReplyLine, "Location: /"), the value is the line less the 10 bytes of "Location: ",
// hence lineOf(kMaxReplyLine - 10, "/") in the expected outcome.
QByteArray lineOf(qsizetype size, const QByteArray &start) {
    return start + QByteArray(size - start.size(), 'a');
}
} // namespace

// The framing of a camera's reply as the client reads it: a table of
// replies, each fed whole, in two pieces at every byte, and a byte at a time.
class TestHttpReplyParser : public QObject {
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
};

// Each row gives the reply's bytes, how far the client reads after the final status, and the
// expected outcome, grouped into status-line, head and body rows.
void TestHttpReplyParser::reply_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<TExtent>("extent");
    QTest::addColumn<TOutcome>("expected");
    using enum TExtent;
    using enum THttpReplyFailure;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QString closed = u"Error reading data from socket"_s;
    // Messages shared by several rows. The 16 in the body message matches kMaxBody.
    const QString longLine = u"Header line in response longer than 16384 bytes"_s;
    const QString larger = u"Reply body larger than 16 bytes"_s;

    // The status line.
    QTest::newRow("status line alone, the rest untaken") << ok + "Location: /x\r\n\r\n"
                                                         << StatusLine << Replied(200).Untaken(16);
    // The status line has no line end, and only the connection's end completes it.
    QTest::newRow("status line ended by the connection")
        << QByteArray("HTTP/1.0 204") << StatusLine << Replied(204).AtEnd();
    // With no bytes at all, the connection's end must give Closed rather than End.
    QTest::newRow("nothing came") << QByteArray() << StatusLine
                                  << NoFinalStatus().Fails(Closed, closed).AtEnd();
    QTest::newRow("no HTTP version")
        << QByteArray("ICY 200 OK\r\n\r\n") << StatusLine
        << NoFinalStatus().Fails(Version, u"Invalid protocol version in response: \"ICY\""_s);
    // The message shows the carriage return inside the version escaped as \x0d.
    QTest::newRow("a CR before the version's end")
        << QByteArray("HT\rTP/1.1 200\r\n") << StatusLine
        << NoFinalStatus().Fails(Version,
                                 u"Invalid protocol version in response: \"HT\\x0dTP/1.1\""_s);
    // A status code of four digits fails even when its value would fit in three.
    QTest::newRow("four digits") << QByteArray("HTTP/1.1 0200 OK\r\n") << StatusLine
                                 << NoFinalStatus().Fails(StatusCode,
                                                          u"Invalid response status code: 0200"_s);
    // Interim 1xx replies and their heads are read past. Only the final reply's status and
    // Location count, so /early never appears.
    QTest::newRow("interim replies passed over")
        << QByteArray("HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
                      "Location: /early\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /b\r\n\r\n")
        << Head << Replied(302).Location("/b");
    QTest::newRow("an interim reply's head kept apart")
        << QByteArray("HTTP/1.1 103 Early Hints\r\nLocation: /early\r\n\r\nHTTP/1.1 302 Found\r\n"
                      "\r\n")
        << Head << Replied(302);
    // Interim heads are held to the same line rules, so a folded line there fails before any final
    // status.
    QTest::newRow("an interim reply's head checked")
        << QByteArray("HTTP/1.1 100 Continue\r\n Folded\r\n\r\nHTTP/1.1 200 OK\r\n\r\n")
        << StatusLine
        << NoFinalStatus().Fails(HeaderLine, u"Malformed header line in response: \" Folded\""_s);
    QTest::newRow("the connection ended after an interim reply")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << Body
        << NoFinalStatus().Fails(Closed, closed).AtEnd();
    // 101 counts as a final status, unlike the other 1xx statuses here.
    QTest::newRow("101 is final") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << Head
                                  << Replied(101);

    // The head.
    QTest::newRow("challenges in order, the body untaken")
        << QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"a\"\r\n"
                      "Content-Length: 4\r\nwww-authenticate:Digest x=1 \r\n\r\ngone")
        << Head << Replied(401).Challenges({"Basic realm=\"a\"", "Digest x=1"}).Untaken(4);
    // A bare line feed ends a line as CRLF does, including the blank line that ends the head.
    QTest::newRow("bare line feeds")
        << QByteArray("HTTP/1.1 302 Found\nX-A: 1\nLocation: /next\n\n") << Head
        << Replied(302).Location("/next");
    // Only a CR followed by LF ends a line; a lone CR stays inside the value.
    QTest::newRow("a carriage return inside a line kept")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /a\rb\r\n\r\n") << Head
        << Replied(302).Location("/a\rb");
    // A line starting with whitespace is rejected rather than joined to the line before, so /good
    // is not reported.
    QTest::newRow("folded line")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /good\r\n Location: /evil\r\n\r\n") << Head
        << Replied(302).Fails(HeaderLine,
                              u"Malformed header line in response: \" Location: /evil\""_s);
    QTest::newRow("space before the colon")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation : /evil\r\n\r\n") << Head
        << Replied(302).Fails(HeaderLine,
                              u"Malformed header line in response: \"Location : /evil\""_s);
    QTest::newRow("head ended by the connection")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x") << Head
        << Replied(302).Fails(Closed, closed).AtEnd();
    // The limit counts the line without its line end, whether that is CRLF or a bare LF.
    QTest::newRow("Location of just the limit")
        << QByteArray("HTTP/1.1 302 Found\r\n" + lineOf(kMaxReplyLine, "Location: /") + "\r\n\r\n")
        << Head << Replied(302).Location(lineOf(kMaxReplyLine - 10, "/"));
    QTest::newRow("Location of just the limit, bare line feed")
        << QByteArray("HTTP/1.1 302 Found\n" + lineOf(kMaxReplyLine, "Location: /") + "\n\n")
        << Head << Replied(302).Location(lineOf(kMaxReplyLine - 10, "/"));
    QTest::newRow("Location one byte over")
        << QByteArray("HTTP/1.1 302 Found\r\n" + lineOf(kMaxReplyLine + 1, "Location: /") +
                      "\r\n\r\n")
        << Head << Replied(302).Fails(LongLine, longLine);
    // The byte past the limit a carriage return: the line is cut all the same.
    QTest::newRow("Location over the limit, a CR at its first byte over")
        << QByteArray("HTTP/1.1 302 Found\r\n" + lineOf(kMaxReplyLine, "Location: /") +
                      "\rX\r\n\r\n")
        << Head << Replied(302).Fails(LongLine, longLine);
    QTest::newRow("Location one byte over, bare line feed")
        << QByteArray("HTTP/1.1 302 Found\n" + lineOf(kMaxReplyLine + 1, "Location: /") + "\n\n")
        << Head << Replied(302).Fails(LongLine, longLine);
    // An over-long line of a field the client does not keep is passed over rather than failing the
    // reply. The same holds for the status line in the next row.
    QTest::newRow("a long line of no use")
        << QByteArray("HTTP/1.1 302 Found\r\n" + lineOf(kMaxReplyLine + 100, "X-Filler: ") +
                      "\r\nLocation: /next\r\n\r\n")
        << Head << Replied(302).Location("/next");
    QTest::newRow("a long status line")
        << QByteArray(lineOf(kMaxReplyLine + 100, "HTTP/1.1 200 ") + "\r\n") << StatusLine
        << Replied(200);
    // One WWW-Authenticate more than kMaxChallenges fails the whole head.
    QTest::newRow("one challenge too many")
        << QByteArray("HTTP/1.1 401 Unauthorized\r\n" +
                      QByteArray("WWW-Authenticate: Basic\r\n").repeated(kMaxChallenges + 1) +
                      "\r\n")
        << Head
        << Replied(401).Fails(Challenges,
                              u"Too many challenges in WWW-Authenticate header in response"_s);
    // With the head alone asked for, Content-Length is not parsed, so an invalid value does no
    // harm.
    QTest::newRow("framing not read without the body")
        << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: x\r\nLocation: /n\r\n\r\n") << Head
        << Replied(302).Location("/n");
    QTest::newRow("a head asked for alone, as of a HEAD request")
        << ok + "Content-Length: 5\r\n\r\nhello" << Head << Replied(200).Untaken(5);

    // The body.
    QTest::newRow("Content-Length, the rest untaken")
        << ok + "Content-Length: 5\r\n\r\nhelloHTTP/1.1" << Body
        << Replied(200).Body("hello").Untaken(8);
    // A zero length ends the body with no Body event, leaving the "x" untaken.
    QTest::newRow("Content-Length 0")
        << ok + "Content-Length: 0\r\n\r\nx" << Body << Replied(200).Untaken(1);
    // Repeated lengths that agree once spaces are trimmed are accepted.
    QTest::newRow("Content-Length twice, the same")
        << ok + "Content-Length: 3\r\ncontent-length:  3 \r\n\r\nabc" << Body
        << Replied(200).Body("abc");
    QTest::newRow("just the bound") << ok + "Content-Length: 16\r\n\r\n" + QByteArray(kMaxBody, 'x')
                                    << Body << Replied(200).Body(QByteArray(kMaxBody, 'x'));
    // With neither a length nor chunked, the body runs to the connection's end.
    QTest::newRow("until the connection ends")
        << ok + "\r\nno length" << Body << Replied(200).Body("no length").AtEnd();
    // 204 and 304 replies have no body whatever length they declare, so the bytes after the head
    // stay untaken.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: "
                                                   "4\r\n\r\ngone")
                                     << Body << Replied(204).Untaken(4);
    QTest::newRow("304 has no body")
        << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\ngone") << Body << Replied(304).Untaken(4);
    // Chunk extensions after ';' are ignored and the trailer is read and dropped; the 4 bytes
    // after the final blank line stay untaken.
    QTest::newRow("chunked, with extensions and a trailer")
        << chunked + "5\r\nhello\r\n6;name=value\r\n world\r\n0;last\r\nX-Trailer: 1\r\n\r\nrest"
        << Body << Replied(200).Body("hello world").Untaken(4);
    // Hex sizes are case-insensitive and may be padded with spaces: " A " is a 10-byte chunk.
    QTest::newRow("chunked, hex in capitals, spaces, bare line feeds")
        << ok + "Transfer-Encoding: chunked\n\n A \n0123456789\n0\n\n"
        << Body << Replied(200).Body("0123456789");
    QTest::newRow("chunked, the last empty line missing")
        << chunked + "3\r\nabc\r\n0\r\n"
        << Body << Replied(200).Body("abc").AtEnd();
    QTest::newRow("chunked, the last size line cut by the end")
        << chunked + "3\r\nabc\r\n0" << Body << Replied(200).Body("abc").AtEnd();
    QTest::newRow("chunked, a trailer line not checked")
        << chunked + "1\r\na\r\n0\r\n folded: x\r\n\r\n"
        << Body << Replied(200).Body("a");
    // chunked as the last coding wins over Content-Length, so the declared 2 bytes are not used.
    QTest::newRow("Transfer-Encoding over Content-Length")
        << ok + "Content-Length: 2\r\nTransfer-Encoding: gzip, Chunked\r\n\r\na\r\n0123456789\r\n"
                "0\r\n\r\n"
        << Body << Replied(200).Body("0123456789");
    // With chunked not last, the body is read raw to the connection's end, size line included.
    QTest::newRow("chunked not last: until the end")
        << ok + "Transfer-Encoding: chunked, gzip\r\n\r\n3\r\nabc" << Body
        << Replied(200).Body("3\r\nabc").AtEnd();

    const QString badSize = u"Invalid chunk size in response: \"%1\""_s;
    // Each value is rejected as a size: non-hex, signed, prefixed, empty, two numbers, and 16 hex
    // digits. Fifteen digits parse in the next row and then exceed the bound.
    for (const char *size : {"zz", "-5", "0x5", "", "5 5", "1000000000000000"}) {
        QTest::addRow("chunk size \"%s\"", size)
            << chunked + size + "\r\nabcde\r\n0\r\n\r\n"
            << Body << Replied(200).Fails(ChunkSize, badSize.arg(QString::fromLatin1(size)));
    }
    QTest::newRow("chunk size of the most digits, over the bound")
        << chunked + "fffffffffffffff\r\nabc" << Body << Replied(200).Fails(BodyTooLarge, larger);
    // The size line is cut over the limit and reported as ChunkSize. With no message given, only
    // the kind is compared.
    QTest::newRow("chunk size line cut")
        << chunked + QByteArray(kMaxReplyLine + 1, '0') + "1\r\nx\r\n0\r\n\r\n"
        << Body << Replied(200).Fails(ChunkSize);
    // After 2 data bytes a line end must follow; "c" comes instead, so the body keeps "ab" and the
    // message names the stray byte.
    QTest::newRow("chunk without its line end")
        << chunked + "2\r\nabc\r\n0\r\n\r\n"
        << Body << Replied(200).Body("ab").Fails(Chunk, u"Malformed chunk in response: \"c\""_s);
    // 10 bytes and then 7 more would make 17, one over the bound. Since the failure is
    // BodyTooLarge, reply() does not compare the body.
    QTest::newRow("chunks over the bound")
        << chunked + "a\r\n0123456789\r\n7\r\n0123456\r\n0\r\n\r\n"
        << Body << Replied(200).Body("0123456789").Fails(BodyTooLarge, larger);
    QTest::newRow("Content-Length over the bound")
        << ok + "Content-Length: 17\r\n\r\n" + QByteArray(17, 'x') << Body
        << Replied(200).Fails(BodyTooLarge, larger);
    // Eighteen digits parse and exceed the bound before any body byte is read. Nineteen digits, in
    // the loop below, fail as invalid instead.
    QTest::newRow("Content-Length of the most digits")
        << ok + "Content-Length: 999999999999999999\r\n\r\n"
        << Body << Replied(200).Fails(BodyTooLarge, larger);
    QTest::newRow("until the end, over the bound")
        << ok + "\r\n" + QByteArray(kMaxBody + 1, 'x') << Body
        << Replied(200).Fails(BodyTooLarge, larger);
    const QString badLength = u"Invalid Content-Length value in response: \"%1\""_s;
    for (const char *length : {"1e3", "+5", "-1", "", "0x10", "1000000000000000000"}) {
        QTest::addRow("Content-Length \"%s\"", length)
            << ok + "Content-Length: " + length + "\r\n\r\nabc" << Body
            << Replied(200).Fails(ContentLength, badLength.arg(QString::fromLatin1(length)));
    }
    // The message names the second, differing value.
    QTest::newRow("Content-Length twice, differing")
        << ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" << Body
        << Replied(200).Fails(ContentLength, badLength.arg(u"4"_s));
    // The value fills the line beyond the limit, so the line fails as too long before its value is
    // judged.
    QTest::newRow("Content-Length line cut")
        << ok + "Content-Length: " + QByteArray(kMaxReplyLine, '0') + "\r\n\r\n"
        << Body << Replied(200).Fails(LongLine, longLine);
    // The partial body is kept and the connection's end gives Closed.
    QTest::newRow("shorter than its length")
        << ok + "Content-Length: 10\r\n\r\nabc" << Body
        << Replied(200).Body("abc").Fails(Closed, closed).AtEnd();
    QTest::newRow("a chunk cut short")
        << chunked + "9\r\nabc" << Body << Replied(200).Body("abc").Fails(Closed, closed).AtEnd();
    // All 3 data bytes came, but the line end after them did not.
    QTest::newRow("a chunk's line end missing at the end")
        << chunked + "3\r\nabc" << Body << Replied(200).Body("abc").Fails(Closed, closed).AtEnd();
}

// Runs one row whole, then split at each byte from 1 to size - 1, then a byte at a time. It stops
// at the first way of feeding that fails, so the log names it.
void TestHttpReplyParser::reply() {
    QFETCH(QByteArray, text);
    QFETCH(TExtent, extent);
    QFETCH(TOutcome, expected);
    // Where a body outgrows its bound depends on how the bytes came; that it does, not.
    const bool bodyCompared = expected.failure != THttpReplyFailure::BodyTooLarge;
    // The message enters the comparison only when the row gives one, and the same choice applies
    // to each result below.
    const QString wanted = expected.Shown(!expected.message.isEmpty());
    const auto check = [&](const QList<QByteArrayView> &pieces, const QString &how) {
        std::variant<TOutcome, QString> read = Read(pieces, extent);
        if (const auto *broken = std::get_if<QString>(&read))
            QFAIL(qPrintable(how + u": "_s + *broken));
        TOutcome &got = std::get<TOutcome>(read);
        // When the bound is hit, the body received so far depends on the split, so it is replaced
        // with the expected one.
        if (!bodyCompared)
            got.body = expected.body;
        const QString shown = got.Shown(!expected.message.isEmpty());
        if (shown != wanted)
            QFAIL(qPrintable(how + u":\n   got "_s + shown + u"\n   not "_s + wanted));
    };
    check({text}, u"whole"_s);
    // QFAIL inside check returns only from the lambda, so the result is checked after each call.
    if (QTest::currentTestFailed())
        return;
    const QByteArrayView all = text;
    for (qsizetype at = 1; at < all.size(); ++at) {
        check({all.first(at), all.sliced(at)}, u"split at %1"_s.arg(at));
        if (QTest::currentTestFailed())
            return;
    }
    QList<QByteArrayView> bytes;
    for (qsizetype at = 0; at < all.size(); ++at)
        bytes.append(all.sliced(at, 1));
    check(bytes, u"a byte at a time"_s);
}

QTEST_GUILESS_MAIN(TestHttpReplyParser)
#include "tst_httpreplyparser.moc"
