/*
 * Tests, without any network, the functions that turn HTTP replies and failures into user-facing
 * error text: status-line parsing, failure messages per step, time-stamped error lines,
 * header-line intake, shortened display of raw bytes, and URL rejection. Each _data slot lists
 * inputs with the exact expected text and its partner slot calls one function and compares, so
 * these strings fix the wording users see.
 */
#include "errorline.h"
#include "httpclient.h"
#include "httpconnection.h"

#include <QTest>

#include <system_error>

using namespace Qt::StringLiterals;

// Needed so these enum types can be QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(THttpStep)
Q_DECLARE_METATYPE(THttpFailure)

namespace {
// Expected OS wording for an errno, taken from std::system_category so rows follow the running
// platform's text instead of hard-coding it.
QString systemText(int error) {
    return QString::fromStdString(std::system_category().message(error));
}
} // namespace

// How status lines, failed steps and failure times become error-line text;
// here are the failures that cannot be staged on loopback.
class TestHttpMessages : public QObject {
    Q_OBJECT

private slots:
    void statusLine_data();
    void statusLine();
    void httpFailure_data();
    void httpFailure();
    void errorLine_data();
    void errorLine();
    void headerLine_data();
    void headerLine();
    void shownText_data();
    void shownText();
    void badUrl_data();
    void badUrl();
};

// The version is the text before the first space and must begin with "HTTP/" exactly as written;
// the code must be three plain digits, and any reason after it is ignored.
void TestHttpMessages::statusLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("status"); // 0: not a status line
    QTest::addColumn<QString>("message");

    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK") << 200 << QString();
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 404 Not Found") << 404 << QString();
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 302") << 302 << QString();
    QTest::newRow("reason with spaces")
        << QByteArray("HTTP/1.1 401 Authorization Required") << 401 << QString();
    QTest::newRow("other protocol")
        << QByteArray("ICY 200 OK") << 0 << u"Invalid protocol version in response: \"ICY\""_s;
    QTest::newRow("lower case") << QByteArray("http/1.1 200 OK") << 0
                                << u"Invalid protocol version in response: \"http/1.1\""_s;
    // The version runs up to the first space, so a leading space leaves an empty version, quoted
    // as "".
    QTest::newRow("leading space")
        << QByteArray(" HTTP/1.1 200 OK") << 0 << u"Invalid protocol version in response: \"\""_s;
    QTest::newRow("empty") << QByteArray() << 0 << u"Invalid protocol version in response: \"\""_s;
    QTest::newRow("letters") << QByteArray("HTTP/1.1 abc OK") << 0
                             << u"Invalid response status code: abc"_s;
    QTest::newRow("digits and letters")
        << QByteArray("HTTP/1.1 20x OK") << 0 << u"Invalid response status code: 20x"_s;
    QTest::newRow("signed") << QByteArray("HTTP/1.1 -200 OK") << 0
                            << u"Invalid response status code: -200"_s;
    // Overflowing digits are rejected and echoed, not wrapped.
    QTest::newRow("too large") << QByteArray("HTTP/1.1 99999999999 OK") << 0
                               << u"Invalid response status code: 99999999999"_s;
    QTest::newRow("version only") << QByteArray("HTTP/1.1") << 0
                                  << u"Invalid response status code: "_s;
    // The second space ends an empty code field, so the echoed code is empty.
    QTest::newRow("double space") << QByteArray("HTTP/1.1  200 OK") << 0
                                  << u"Invalid response status code: "_s;
    QTest::newRow("leading zero") << QByteArray("HTTP/1.1 0200 OK") << 0
                                  << u"Invalid response status code: 0200"_s;
    QTest::newRow("two digits") << QByteArray("HTTP/1.1 20 OK") << 0
                                << u"Invalid response status code: 20"_s;
    // The explicit length keeps the NUL; with no space after it the code field runs to the end,
    // and NUL, CR and LF are shown as lower-case \xNN escapes.
    QTest::newRow("control characters") << QByteArray("HTTP/1.1 2\x00\r\n", 13) << 0
                                        << u"Invalid response status code: 2\\x00\\x0d\\x0a"_s;
    QTest::newRow("control characters in the version")
        << QByteArray("HT\rTP/1.1 200") << 0
        << u"Invalid protocol version in response: \"HT\\x0dTP/1.1\""_s;
}

void TestHttpMessages::statusLine() {
    QFETCH(QByteArray, line);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Returns either the status code or a THttpReplyError whose Message is the display text.
    const std::variant<int, THttpReplyError> parsed = ParseStatusLine(line);
    if (status) {
        QVERIFY(std::holds_alternative<int>(parsed));
        QCOMPARE(std::get<int>(parsed), status);
    } else {
        QVERIFY(std::holds_alternative<THttpReplyError>(parsed));
        QCOMPARE(std::get<THttpReplyError>(parsed).Message, message);
    }
}

// Resolve failures name only the host; connect failures name host:port and add the system text for
// a non-zero errno, else the detail; timeouts, send and receive errors use fixed texts and drop
// the detail.
void TestHttpMessages::httpFailure_data() {
    QTest::addColumn<THttpStep>("step");
    QTest::addColumn<THttpFailure>("failure");
    QTest::addColumn<int>("osErrno");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");

    // Must match the fifth argument httpFailure() passes.
    const QString where = u"203.0.113.5:8080"_s;
    QTest::newRow("name resolution") << THttpStep::Connect << THttpFailure::Resolve << 0
                                     << u"Could not resolve host: 203.0.113.5"_s
                                     << u"Host name resolution for \"203.0.113.5\" failed."_s;
    // With a non-zero errno the detail "Failed to connect" is ignored in favour of the system
    // text.
    QTest::newRow("refused") << THttpStep::Connect << THttpFailure::Connect << ECONNREFUSED
                             << u"Failed to connect"_s
                             << u"Connect to %1 failed: %2"_s.arg(where, systemText(ECONNREFUSED));
    QTest::newRow("unreachable") << THttpStep::Connect << THttpFailure::Connect << EHOSTUNREACH
                                 << u"Failed"_s
                                 << u"Connect to %1 failed: %2"_s.arg(where,
                                                                      systemText(EHOSTUNREACH));
    // errno 0, so the detail itself follows "failed:".
    QTest::newRow("no socket error")
        << THttpStep::Connect << THttpFailure::Connect << 0 << u"TLS handshake failed"_s
        << u"Connect to %1 failed: TLS handshake failed"_s.arg(where);
    // The detail with its millisecond count is dropped; the message only names host:port.
    QTest::newRow("connect timeout") << THttpStep::Connect << THttpFailure::TimedOut << 0
                                     << u"Connection timed out after 3001 milliseconds"_s
                                     << u"Connection to %1 timed out."_s.arg(where);
    QTest::newRow("write") << THttpStep::Send << THttpFailure::Broken << 0 << QString()
                           << u"Error writing data to socket"_s;
    QTest::newRow("read") << THttpStep::Receive << THttpFailure::Broken << 0 << QString()
                          << u"Error reading data from socket"_s;
    // A close before any reply reads the same as a broken read.
    QTest::newRow("closed before a reply") << THttpStep::Receive << THttpFailure::Closed << 0
                                           << QString() << u"Error reading data from socket"_s;
    // A timeout while still sending is reported as a response timeout, like one while receiving.
    QTest::newRow("no answer while sending")
        << THttpStep::Send << THttpFailure::TimedOut << 0 << QString()
        << u"Response from %1 timed out."_s.arg(where);
    QTest::newRow("no answer") << THttpStep::Receive << THttpFailure::TimedOut << 0 << QString()
                               << u"Response from %1 timed out."_s.arg(where);
}

void TestHttpMessages::httpFailure() {
    QFETCH(THttpStep, step);
    QFETCH(THttpFailure, failure);
    QFETCH(int, osErrno);
    QFETCH(QString, detail);
    QFETCH(QString, message);
    // Arguments are step, failure, host, host:port, errno and detail.
    QCOMPARE(
        HttpFailureMessage(step, failure, u"203.0.113.5"_s, u"203.0.113.5:8080"_s, osErrno, detail),
        message);
}

// Times are 24-hour HH:mm:ss with zero padding and a space before the text; milliseconds are
// dropped, not rounded, as the 23:59:59.999 row shows.
void TestHttpMessages::errorLine_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("line");
    QTest::newRow("morning") << QTime(9, 5, 3) << u"09:05:03 Connection refused"_s;
    QTest::newRow("afternoon") << QTime(14, 5, 9) << u"14:05:09 Connection refused"_s;
    QTest::newRow("midnight") << QTime(0, 0, 0) << u"00:00:00 Connection refused"_s;
    QTest::newRow("last second") << QTime(23, 59, 59, 999) << u"23:59:59 Connection refused"_s;
}

void TestHttpMessages::errorLine() {
    QFETCH(QTime, time);
    QFETCH(QString, line);
    QCOMPARE(ErrorLine(time, u"Connection refused"_s), line);
}

void TestHttpMessages::headerLine_data() {
    QTest::addColumn<QByteArrayList>("lines"); // a line that starts with "!" is one cut
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArrayList>("authenticate");
    // TakeHeaderLine keeps the Location value trimmed of surrounding spaces and every
    // WWW-Authenticate value in order, matching names case-insensitively with or without a space
    // after the colon.
    QTest::addColumn<QString>("message"); // empty: the head is taken

    const QString malformed = u"Malformed header line in response: \"%1\""_s;
    QTest::newRow("Location") << QByteArrayList{"X-Foo: bar", "location:  /next "}
                              << QByteArray("/next") << QByteArrayList() << QString();
    QTest::newRow("challenges in order")
        << QByteArrayList{"WWW-Authenticate: Basic realm=\"a\"", "Www-Authenticate:Digest x=1"}
        << QByteArray() << QByteArrayList{"Basic realm=\"a\"", "Digest x=1"} << QString();
    // Folded continuation lines are rejected rather than joined, even after a good Location, so
    // the head is never used.
    QTest::newRow("folded line") << QByteArrayList{"Location: /good", "X-Foo: bar",
                                                   " Location: /evil"}
                                 << QByteArray() << QByteArrayList()
                                 << malformed.arg(u" Location: /evil"_s);
    // A tab is escaped as \x09 in the message while spaces are shown as they are.
    QTest::newRow("folded with a tab") << QByteArrayList{"X-Foo: bar", "\tx"} << QByteArray()
                                       << QByteArrayList() << malformed.arg(u"\\x09x"_s);
    QTest::newRow("space before the colon")
        << QByteArrayList{"Location : /evil"} << QByteArray() << QByteArrayList()
        << malformed.arg(u"Location : /evil"_s);
    QTest::newRow("no colon") << QByteArrayList{"Location /evil"} << QByteArray()
                              << QByteArrayList() << malformed.arg(u"Location /evil"_s);
    QTest::newRow("no name") << QByteArrayList{": /evil"} << QByteArray() << QByteArrayList()
                             << malformed.arg(u": /evil"_s);
    // A cut line is an error when it is a field the head keeps; the 16384 limit appears only in
    // the text.
    QTest::newRow("cut Location") << QByteArrayList{"!Location: /aaaa"} << QByteArray()
                                  << QByteArrayList()
                                  << u"Header line in response longer than 16384 bytes"_s;
    QTest::newRow("cut challenge")
        << QByteArrayList{"!WWW-Authenticate: Basic"} << QByteArray() << QByteArrayList()
        << u"Header line in response longer than 16384 bytes"_s;
    // A cut line for a field the head does not keep is ignored, and later lines are still taken.
    QTest::newRow("cut line of no use") << QByteArrayList{"!X-Filler: fff", "Location: /next"}
                                        << QByteArray("/next") << QByteArrayList() << QString();
}

void TestHttpMessages::headerLine() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, location);
    QFETCH(QByteArrayList, authenticate);
    QFETCH(QString, message);
    THttpReplyHead head;
    std::optional<THttpReplyError> failure;
    for (const QByteArray &line : lines) {
        const bool cut = line.startsWith('!');
        // The "!" marker is stripped before the line is passed, with cut telling the function the
        // line was truncated.
        failure = TakeHeaderLine(cut ? line.sliced(1) : line, cut, head);
        if (failure)
            break;
    }
    QCOMPARE(failure ? failure->Message : QString(), message);
    // The head is only compared when no error was expected, since a failed head is not used.
    if (message.isEmpty()) {
        QCOMPARE(head.Location, location);
        QCOMPARE(head.Authenticate, authenticate);
    }
}

// Valid UTF-8 is decoded; C0 controls, DEL and C1 code points are shown as \xNN of the code point,
// and output past 200 characters is cut and ends with U+2026.
void TestHttpMessages::shownText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("ICY/1.0") << u"ICY/1.0"_s;
    QTest::newRow("UTF-8") << QByteArray("Kamera-\xc3\xbc") << u"Kamera-\u00fc"_s;
    QTest::newRow("NUL, CR, LF") << QByteArray("a\0b\rc\nd", 7) << u"a\\x00b\\x0dc\\x0ad"_s;
    // The two bytes form one C1 code point, shown as a single \x85 escape.
    QTest::newRow("DEL and C1") << QByteArray("\x7f\xc2\x85") << u"\\x7f\\x85"_s;
    QTest::newRow("200 characters") << QByteArray(200, 'x') << QString(200, u'x');
    // One character over the limit already triggers the cut: 200 kept plus the ellipsis.
    QTest::newRow("201 characters") << QByteArray(201, 'x') << QString(200, u'x') + u'\u2026';
    QTest::newRow("16 KB") << QByteArray(16 * 1024, 'x') << QString(200, u'x') + u'\u2026';
    // An escape counts per output character, so 198 x plus "\x" reaches 200 and the rest of "\x0a"
    // is cut.
    QTest::newRow("escapes past the cut") << QByteArray(198, 'x') + '\n'
                                          << QString(198, u'x') + u"\\x" + u'\u2026';
}

void TestHttpMessages::shownText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ShownText(bytes), shown);
}

// Non-http schemes give "Unsupported protocol" with the scheme lower-cased; an http URL without
// "//" or one with no scheme gives "Invalid URL" quoting the whole input with control characters
// escaped.
void TestHttpMessages::badUrl_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("data") << QByteArray("data:text/plain,hi")
                          << u"Unsupported protocol: \"data\""_s;
    QTest::newRow("mailto") << QByteArray("MAILTO:x@y") << u"Unsupported protocol: \"mailto\""_s;
    QTest::newRow("http without slashes") << QByteArray("http:x") << u"Invalid URL: \"http:x\""_s;
    QTest::newRow("no scheme") << QByteArray("/x") << u"Invalid URL: \"/x\""_s;
    QTest::newRow("control characters") << QByteArray("http://127.0.0.1/\r\nX")
                                        << u"Invalid URL: \"http://127.0.0.1/\\x0d\\x0aX\""_s;
}

void TestHttpMessages::badUrl() {
    QFETCH(QByteArray, url);
    QFETCH(QString, message);
    QCOMPARE(BadUrlMessage(url), message);
}

QTEST_GUILESS_MAIN(TestHttpMessages)
#include "tst_httpmessages.moc"
