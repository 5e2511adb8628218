/*
 * Checks that THttpClient::Get fills a THttpBody with the reply body however the server delimits
 * it (Content-Length, connection close, or chunked coding) and that it stops at MaxBytes. Each row
 * of body_data sets the fake camera's default answer, and body() makes one GET and compares the
 * outcome's error text, answered flag and status with what was received. bodyAfterRedirect queues
 * two answers in order and checks that only the redirect target's body is kept and that both paths
 * were requested.
 */
#include "cameratest.h"
#include "httpclient.h"

using namespace Qt::StringLiterals;

namespace {
// The bound every test writes into MaxBytes; the rows at and over the bound spell out 16 and 17
// and the error text says 16, so changing this means changing them too.
constexpr qsizetype kMax = 16;

// Each field in fields must end in CRLF; "Connection: close" goes last so the blank line follows
// it, and with no length field the body then runs until the connection closes.
QByteArray okHead(const QByteArray &fields) {
    return "HTTP/1.1 200 OK\r\n" + fields + "Connection: close\r\n\r\n";
}
} // namespace

// The body of a reply, where a caller asks for it, in each way a server may
// end one, and within the caller's bound.
class TestHttpBody : public QObject {
    Q_OBJECT

private slots:
    void body_data();
    void body();
    void bodyAfterRedirect();
};

void TestHttpBody::body_data() {
    QTest::addColumn<TFakeAnswer>("answer");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty: none
    // 0 in rows where the body fails, since such outcomes carry no status; the 404 row keeps its
    // code.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("tooLarge");

    // Expected when the connection closes before the declared length or chunk is complete; those
    // rows still expect the bytes read so far.
    const QString shortRead = u"Error reading data from socket"_s;
    QTest::newRow("Content-Length") << TFakeAnswer::raw(okHead("Content-Length: 5\r\n") + "hello")
                                    << QByteArray("hello") << QString() << 200 << false;
    QTest::newRow("Content-Length 0")
        << TFakeAnswer::status(200) << QByteArray() << QString() << 200 << false;
    QTest::newRow("until the connection ends")
        << TFakeAnswer::raw(okHead({}) + "no length") << QByteArray("no length") << QString() << 200
        << false;
    // Chunk sizes are hex, the ";name=value" extension after the size is skipped and the trailer
    // after the zero chunk is dropped, so 5 + 6 bytes give "hello world".
    QTest::newRow("chunked, with an extension and a trailer")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") +
                            "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << QByteArray("hello world") << QString() << 200 << false;
    // The CRLF that should close the chunked body after the zero chunk is absent; this is still
    // accepted with no error.
    QTest::newRow("chunked, the last empty line missing")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\n")
        << QByteArray("abc") << QString() << 200 << false;
    // Transfer-Encoding wins over Content-Length 2; "Chunked" is matched case-insensitively as the
    // last coding, and size "a" reads 10 bytes; gzip is not undone.
    QTest::newRow("Transfer-Encoding over Content-Length")
        << TFakeAnswer::raw(okHead("Content-Length: 2\r\nTransfer-Encoding: gzip, Chunked\r\n") +
                            "a\r\n0123456789\r\n0\r\n\r\n")
        << QByteArray("0123456789") << QString() << 200 << false;
    // With chunked not the last coding the body is read raw until close, so the framing "3\r\nabc"
    // stays in the bytes.
    QTest::newRow("not chunked last: until the end")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked, gzip\r\n") + "3\r\nabc")
        << QByteArray("3\r\nabc") << QString() << 200 << false;
    // A body of exactly MaxBytes is accepted: the bound is inclusive.
    QTest::newRow("exactly the bound")
        << TFakeAnswer::raw(okHead("Content-Length: 16\r\n") + QByteArray(kMax, 'x'))
        << QByteArray(kMax, 'x') << QString() << 200 << false;

    const QString larger = u"Reply body larger than 16 bytes"_s;
    // 17 declared bytes exceed 16, so the read fails with TooLarge set and no status.
    QTest::newRow("Content-Length over the bound")
        << TFakeAnswer::raw(okHead("Content-Length: 17\r\n") + QByteArray(17, 'x')) << QByteArray()
        << larger << 0 << true;
    // Chunks of 10 and 7 bytes total 17; the bytes column is not compared in this row because
    // tooLarge is true.
    QTest::newRow("chunks over the bound")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") +
                            "a\r\n0123456789\r\n7\r\n0123456\r\n0\r\n\r\n")
        << QByteArray("0123456789") << larger << 0 << true;
    // With no length and no close, only the bound ends this read.
    QTest::newRow("no end over the bound")
        << TFakeAnswer::endless(okHead({}), "0123456789") << QByteArray() << larger << 0 << true;

    QTest::newRow("shorter than its length")
        << TFakeAnswer::raw(okHead("Content-Length: 10\r\n") + "abc") << QByteArray("abc")
        << shortRead << 0 << false;
    QTest::newRow("a chunk cut short")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") + "9\r\nabc")
        << QByteArray("abc") << shortRead << 0 << false;
    // Content-Length must be a plain decimal number; the rejected value is quoted and no body is
    // read.
    QTest::newRow("Content-Length no number")
        << TFakeAnswer::raw(okHead("Content-Length: 1e3\r\n") + "abc") << QByteArray()
        << u"Invalid Content-Length value in response: \"1e3\""_s << 0 << false;
    // Two differing Content-Length fields are rejected, and the message quotes the second value.
    QTest::newRow("Content-Length twice, differing")
        << TFakeAnswer::raw(okHead("Content-Length: 3\r\nContent-Length: 4\r\n") + "abcd")
        << QByteArray() << u"Invalid Content-Length value in response: \"4\""_s << 0 << false;
    QTest::newRow("chunk size no number")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n")
        << QByteArray() << u"Invalid chunk size in response: \"zz\""_s << 0 << false;
    // Size 2 but three bytes before the CRLF: the two declared bytes are kept and the leftover "c"
    // is quoted.
    QTest::newRow("chunk without its line end")
        << TFakeAnswer::raw(okHead("Transfer-Encoding: chunked\r\n") + "2\r\nabc\r\n0\r\n\r\n")
        << QByteArray("ab") << u"Malformed chunk in response: \"c\""_s << 0 << false;
    // A non-success status still sets outcome.status, but its body is not stored.
    QTest::newRow("404: the body is not kept")
        << TFakeAnswer::raw("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")
        << QByteArray() << u"Unexpected response status code: 404"_s << 404 << false;
}

void TestHttpBody::body() {
    QFETCH(TFakeAnswer, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(bool, tooLarge);

    TFakeCamera camera;
    camera.setDefaultAnswer(answer);
    THttpClient client;
    THttpBody received;
    received.MaxBytes = kMax;
    const THttpOutcome outcome = client.Get(camera.url(u"/snapshot.jpg"_s), 5s, &received);
    // error is optional; value_or maps "no error" to the empty string the error column uses for
    // that case.
    QCOMPARE(outcome.error.value_or(QString()), error);
    // Every row expects answered, even failing ones, because the server did send a head.
    QVERIFY(outcome.answered);
    QCOMPARE(outcome.status, status);
    QCOMPARE(received.TooLarge, tooLarge);
    // Bytes is only checked when the bound was not hit; over-bound rows leave it unchecked.
    if (!tooLarge)
        QCOMPARE(received.Bytes, body);
}

void TestHttpBody::bodyAfterRedirect() {
    TFakeCamera camera;
    // The 302 carries its own 5-byte body "moved", which must be discarded rather than returned.
    camera.queueAnswer(TFakeAnswer::raw("HTTP/1.1 302 Found\r\nLocation: /elsewhere.jpg\r\n"
                                        "Content-Length: 5\r\n\r\nmoved"));
    camera.queueAnswer(TFakeAnswer::body("picture"));
    THttpClient client;
    THttpBody received;
    received.MaxBytes = kMax;
    const THttpOutcome outcome = client.Get(camera.url(u"/snapshot.jpg"_s), 5s, &received);
    QVERIFY(!outcome.error);
    QCOMPARE(received.Bytes, QByteArray("picture"));
    // The client must have requested the original path and then the Location path, in that order.
    QCOMPARE(targetsOf(camera.requests()), QByteArrayList({"/snapshot.jpg", "/elsewhere.jpg"}));
}

QTEST_GUILESS_MAIN(TestHttpBody)
#include "tst_httpbody.moc"
