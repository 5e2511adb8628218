// The request parser and the checks before any call: tables of what a client
// may send, each also fed in two pieces at every cut and a byte at a time.

#include "httprequest.h"
#include "remoterules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(THttpRequestParser::TState)

namespace {

struct TParsed {
    THttpRequestParser::TState State = THttpRequestParser::NeedMore;
    THttpRequest Request;
    qsizetype Used = 0;
};

// Feeds the pieces until the parser stops taking bytes.
TParsed Parse(const QList<QByteArrayView> &pieces) {
    THttpRequestParser parser;
    TParsed parsed;
    for (const QByteArrayView piece : pieces) {
        parsed.Used += parser.Feed(piece);
        if (parser.State() != THttpRequestParser::NeedMore)
            break;
    }
    parsed.State = parser.State();
    parsed.Request = parser.Request();
    return parsed;
}

QByteArray Head(const QByteArray &lines) {
    return lines + "\r\n";
}

} // namespace

class TestRemoteRules : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<THttpRequestParser::TState>("state");
        using P = THttpRequestParser;
        const QByteArray get = "GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1:9111\r\n";
        QTest::newRow("get") << Head(get) << P::Complete;
        QTest::newRow("http/1.0 without host") << Head("GET / HTTP/1.0\r\n") << P::Complete;
        QTest::newRow("post with body")
            << Head("POST /a HTTP/1.1\r\nHost: h:1\r\nContent-Length: 5\r\n") + "hello"
            << P::Complete;
        QTest::newRow("body not whole")
            << Head("POST /a HTTP/1.1\r\nHost: h:1\r\nContent-Length: 6\r\n") + "hello"
            << P::NeedMore;
        QTest::newRow("head not whole") << get << P::NeedMore;
        QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: h:1\n\n") << P::Malformed;
        QTest::newRow("bare CR") << QByteArray("GET / HTTP/1.1\rHost: h:1\r\n\r\n") << P::Malformed;
        QTest::newRow("LF first") << QByteArray("\nGET / HTTP/1.1\r\n") << P::Malformed;
        QTest::newRow("LF inside a header")
            << Head("GET / HTTP/1.1\r\nHost: h:1\nX: y\r\n") << P::Malformed;
        QTest::newRow("no host in 1.1") << Head("GET / HTTP/1.1\r\n") << P::Malformed;
        QTest::newRow("two hosts") << Head(get + "Host: other:1\r\n") << P::Malformed;
        QTest::newRow("folded line") << Head(get + "X-A: 1\r\n  2\r\n") << P::Malformed;
        QTest::newRow("blank before colon") << Head(get + "X-A : 1\r\n") << P::Malformed;
        QTest::newRow("nameless header") << Head(get + ": 1\r\n") << P::Malformed;
        QTest::newRow("control byte in a value") << Head(get + "X-A: a\x01z\r\n") << P::Malformed;
        QTest::newRow("chunked") << Head(get + "Transfer-Encoding: chunked\r\n") << P::Malformed;
        QTest::newRow("two lengths")
            << Head(get + "Content-Length: 1\r\nContent-Length: 1\r\n") + "a" << P::Malformed;
        QTest::newRow("signed length")
            << Head(get + "Content-Length: +1\r\n") + "a" << P::Malformed;
        QTest::newRow("empty length") << Head(get + "Content-Length:\r\n") << P::Malformed;
        QTest::newRow("absolute-form target")
            << Head("GET http://h:1/ HTTP/1.1\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("two blanks in the request line")
            << Head("GET  / HTTP/1.1\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("HTTP/2.0") << Head("GET / HTTP/2.0\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("lowercase version")
            << Head("GET / http/1.1\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("empty line first")
            << Head("\r\nGET / HTTP/1.1\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("method not a token")
            << Head("G(T / HTTP/1.1\r\nHost: h:1\r\n") << P::Malformed;
        QTest::newRow("body at the bound")
            << Head(get + "Content-Length: 16384\r\n") + QByteArray(16384, 'x') << P::Complete;
        QTest::newRow("body past the bound")
            << Head(get + "Content-Length: 16385\r\n") << P::BodyTooLarge;
        QTest::newRow("length of many digits")
            << Head(get + "Content-Length: 99999999999999999999999\r\n") << P::BodyTooLarge;
        const QByteArray filler = "X-Fill: " + QByteArray(500, 'f') + "\r\n";
        QByteArray atBound = get;
        while (atBound.size() + filler.size() + 16 <= kMaxRequestHead)
            atBound += filler;
        atBound += "X: " + QByteArray(kMaxRequestHead - atBound.size() - 2 - 5, 'y') + "\r\n";
        QTest::newRow("head at the bound") << Head(atBound).left(kMaxRequestHead) << P::Complete;
        QTest::newRow("head past the bound")
            << Head(atBound.chopped(2) + "z\r\n") << P::HeadTooLarge;
        QTest::newRow("endless head") << QByteArray(kMaxRequestHead + 1, 'a') << P::HeadTooLarge;
        QByteArray manyFields = get;
        for (int i = 0; i < kMaxHeaderFields; ++i)
            manyFields += "X: 1\r\n";
        QTest::newRow("too many fields") << Head(manyFields) << P::HeadTooLarge;
    }

    // Whole, cut in two at every byte, and a byte at a time: the same.
    void parse() {
        QFETCH(QByteArray, bytes);
        QFETCH(THttpRequestParser::TState, state);
        const TParsed whole = Parse({bytes});
        QCOMPARE(whole.State, state);
        const qsizetype step = bytes.size() > 2000 ? 97 : 1;
        for (qsizetype cut = 0; cut <= bytes.size(); cut += step) {
            const TParsed two =
                Parse({QByteArrayView(bytes).first(cut), QByteArrayView(bytes).sliced(cut)});
            QCOMPARE(two.State, state);
            QCOMPARE(two.Request.Headers, whole.Request.Headers);
            QCOMPARE(two.Request.Body, whole.Request.Body);
        }
        QList<QByteArrayView> bytewise;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytewise.append(QByteArrayView(bytes).sliced(i, 1));
        QCOMPARE(Parse(bytewise).State, state);
    }

    void request() {
        const QByteArray bytes = "POST /api/v1/cameras/2/select?x=1 HTTP/1.1\r\n"
                                 "Host: [::1]:9111\r\nContent-Length: 2\r\n"
                                 "Connection: keep-alive, Upgrade\r\nX-Blank:  \t a b \t\r\n\r\n"
                                 "{}GET / HTTP/1.1\r\n";
        THttpRequestParser parser;
        const qsizetype used = parser.Feed(bytes);
        QCOMPARE(parser.State(), THttpRequestParser::Complete);
        // The next request's bytes stay for it.
        QCOMPARE(bytes.sliced(used), "GET / HTTP/1.1\r\n");
        const THttpRequest &request = parser.Request();
        QCOMPARE(request.Method, "POST");
        QCOMPARE(request.Target, "/api/v1/cameras/2/select?x=1");
        QCOMPARE(request.Header("host"), QByteArray("[::1]:9111"));
        QCOMPARE(request.Header("x-blank"), QByteArray("a b"));
        QCOMPARE(request.Body, "{}");
        QVERIFY(request.KeepAlive());
        QVERIFY(!request.Upgrade());
        QCOMPARE(parser.Feed("more"), 0);
        parser.Reset();
        QVERIFY(!parser.Started());
        QCOMPARE(parser.Feed(bytes.sliced(used)), bytes.size() - used);
        QCOMPARE(parser.State(), THttpRequestParser::NeedMore);
    }

    void keepAlive_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("1.1") << QByteArray("GET / HTTP/1.1\r\nHost: h:1\r\n") << true;
        QTest::newRow("1.1 close")
            << QByteArray("GET / HTTP/1.1\r\nHost: h:1\r\nConnection: Close\r\n") << false;
        QTest::newRow("1.0") << QByteArray("GET / HTTP/1.0\r\n") << false;
        QTest::newRow("1.0 keep-alive")
            << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n") << true;
    }

    void keepAlive() {
        QFETCH(QByteArray, head);
        QFETCH(bool, keepAlive);
        THttpRequestParser parser;
        parser.Feed(QByteArray(head + "\r\n"));
        QCOMPARE(parser.State(), THttpRequestParser::Complete);
        QCOMPARE(parser.Request().KeepAlive(), keepAlive);
    }

    void splitTarget_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query"); // name=value each
        QTest::newRow("plain") << QByteArray("/api/v1/state") << true << u"/api/v1/state"_s
                               << QStringList();
        QTest::newRow("query decoded")
            << QByteArray("/a?name=Wide+shot%21&token=x&&flag&e=") << true << u"/a"_s
            << QStringList{u"name=Wide shot!"_s, u"token=x"_s, u"flag="_s, u"e="_s};
        QTest::newRow("utf-8") << QByteArray("/a?n=%C5%81%C3%B3d%C5%BA") << true << u"/a"_s
                               << QStringList{u"n=Łódź"_s};
        QTest::newRow("plus in a path stays")
            << QByteArray("/a+b") << true << u"/a+b"_s << QStringList();
        QTest::newRow("broken escape") << QByteArray("/a%2") << false << QString() << QStringList();
        QTest::newRow("non-hex escape")
            << QByteArray("/a%zz") << false << QString() << QStringList();
        QTest::newRow("not utf-8") << QByteArray("/a?n=%C5") << false << QString() << QStringList();
        QTest::newRow("control character")
            << QByteArray("/a%0A") << false << QString() << QStringList();
        QTest::newRow("fragment") << QByteArray("/a#b") << false << QString() << QStringList();
    }

    void splitTarget() {
        QFETCH(QByteArray, target);
        QFETCH(bool, valid);
        const std::optional<TRequestTarget> split = SplitTarget(target);
        QCOMPARE(split.has_value(), valid);
        if (!split)
            return;
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        QCOMPARE(split->Path, path);
        QStringList pairs;
        for (const auto &[name, value] : split->Query)
            pairs.append(name + u'=' + value);
        QCOMPARE(pairs, query);
    }

    void belowPrefix_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("below"); // null: outside
        QTest::newRow("prefix") << u"/api/v1"_s << u"/"_s;
        QTest::newRow("prefix slash") << u"/api/v1/"_s << u"/"_s;
        QTest::newRow("below") << u"/api/v1/cameras/2"_s << u"/cameras/2"_s;
        QTest::newRow("longer version") << u"/api/v10/state"_s << QString();
        QTest::newRow("other") << u"/"_s << QString();
        QTest::newRow("case") << u"/API/v1/state"_s << QString();
    }

    void belowPrefix() {
        QFETCH(QString, path);
        QFETCH(QString, below);
        QCOMPARE(BelowApiPrefix(path).value_or(QString()), below);
    }

    void host_data() {
        QTest::addColumn<bool>("network");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("accepted");
        for (const bool network : {false, true}) {
            const char *const access = network ? "network: " : "loopback: ";
            const auto row = [&](const char *name, const char *host, bool accepted) {
                QTest::newRow(QByteArray(access + QByteArray(name)).constData())
                    << network << QByteArray(host) << accepted;
            };
            row("v4", "127.0.0.1:9111", true);
            row("v6", "[::1]:9111", true);
            row("localhost", "LocalHost:9111", true);
            row("other port", "127.0.0.1:9112", false);
            row("no port", "127.0.0.1", false);
            row("port with zero first", "127.0.0.1:09111", false);
            row("empty port", "localhost:", false);
            row("short v4", "127.1:9111", false);
            row("v4 in brackets", "[127.0.0.1]:9111", false);
            row("v6 without brackets", "::1:9111", false);
            row("v6 with zone", "[fe80::1%25eth0]:9111", false);
            row("rebinding name", "camera.example.com:9111", false);
            row("empty", "", false);
            row("interface address", "192.0.2.7:9111", network);
            row("interface v6", "[2001:db8::7]:9111", network);
            row("host name", "StudioPC:9111", network);
            row("host name with a dot", "studiopc.:9111", false);
            row("mDNS name", "studiopc.local:9111", network);
            row("name of another machine", "studiopc2:9111", false);
            row("other address", "192.0.2.8:9111", false);
        }
    }

    void host() {
        QFETCH(bool, network);
        QFETCH(QByteArray, host);
        QFETCH(bool, accepted);
        TAcceptedHosts hosts;
        hosts.Port = 9111;
        hosts.LoopbackOnly = !network;
        hosts.Addresses = {QHostAddress(u"127.0.0.1"_s), QHostAddress(u"::1"_s),
                           QHostAddress(u"192.0.2.7"_s), QHostAddress(u"2001:db8::7"_s)};
        hosts.HostNames = {u"studiopc"_s, u"studiopc.local"_s};
        QCOMPARE(HostAccepted(host, hosts), accepted);
    }

    void origin_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QByteArray() << true;
        QTest::newRow("own") << QByteArray("Origin: http://127.0.0.1:9111\r\n") << true;
        QTest::newRow("own, other case")
            << QByteArray("Origin: HTTP://LOCALHOST:9111\r\n") << false; // Host is 127.0.0.1 here
        QTest::newRow("foreign") << QByteArray("Origin: http://evil.example\r\n") << false;
        QTest::newRow("https") << QByteArray("Origin: https://127.0.0.1:9111\r\n") << false;
        QTest::newRow("null") << QByteArray("Origin: null\r\n") << false;
        QTest::newRow("own twice")
            << QByteArray("Origin: http://127.0.0.1:9111\r\nOrigin: http://127.0.0.1:9111\r\n")
            << false;
    }

    void origin() {
        QFETCH(QByteArray, fields);
        QFETCH(bool, accepted);
        THttpRequestParser parser;
        parser.Feed(QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:9111\r\n" + fields + "\r\n"));
        QCOMPARE(parser.State(), THttpRequestParser::Complete);
        QCOMPARE(OriginAccepted(parser.Request(), "127.0.0.1:9111"), accepted);
    }

    void token_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("inQuery");
        QTest::addColumn<int>("pairsLeft");
        const int missing = int(TTokenCheck::Missing), wrong = int(TTokenCheck::Wrong),
                  right = int(TTokenCheck::Right);
        QTest::newRow("none") << QByteArray() << QByteArray("/a?x=1") << missing << false << 1;
        QTest::newRow("bearer") << QByteArray("Authorization: Bearer s3cret\r\n")
                                << QByteArray("/a") << right << false << 0;
        QTest::newRow("bearer, any case") << QByteArray("Authorization: bEARER s3cret\r\n")
                                          << QByteArray("/a") << right << false << 0;
        QTest::newRow("bearer wrong") << QByteArray("Authorization: Bearer s3cre\r\n")
                                      << QByteArray("/a") << wrong << false << 0;
        QTest::newRow("bearer longer") << QByteArray("Authorization: Bearer s3crets3cret\r\n")
                                       << QByteArray("/a") << wrong << false << 0;
        QTest::newRow("basic is no token") << QByteArray("Authorization: Basic czNjcmV0\r\n")
                                           << QByteArray("/a") << missing << false << 0;
        QTest::newRow("query") << QByteArray() << QByteArray("/a?x=1&token=s3cret") << right << true
                               << 1;
        QTest::newRow("query wrong")
            << QByteArray() << QByteArray("/a?token=nope&x=1") << wrong << false << 1;
        QTest::newRow("query empty")
            << QByteArray() << QByteArray("/a?token=") << wrong << false << 0;
        QTest::newRow("right and wrong") << QByteArray("Authorization: Bearer s3cret\r\n")
                                         << QByteArray("/a?token=nope") << wrong << false << 0;
    }

    void token() {
        QFETCH(QByteArray, fields);
        QFETCH(QByteArray, target);
        QFETCH(int, check);
        QFETCH(bool, inQuery);
        QFETCH(int, pairsLeft);
        THttpRequestParser parser;
        parser.Feed(QByteArray("GET " + target + " HTTP/1.1\r\nHost: h:1\r\n" + fields + "\r\n"));
        QCOMPARE(parser.State(), THttpRequestParser::Complete);
        std::optional<TRequestTarget> split = SplitTarget(parser.Request().Target);
        QVERIFY(split);
        const TTokenFound found = CheckToken(parser.Request(), *split, "s3cret");
        QCOMPARE(int(found.Check), check);
        QCOMPARE(found.InQuery, inQuery);
        QCOMPARE(split->Query.size(), pairsLeft);
        for (const auto &pair : split->Query)
            QVERIFY(pair.first != u"token"_s);
    }

    void sameToken() {
        QVERIFY(SameToken("abc", "abc"));
        QVERIFY(!SameToken("", ""));
        QVERIFY(!SameToken("abc", "abd"));
        QVERIFY(!SameToken("ab", "abc"));
        QVERIFY(!SameToken("abcabc", "abc"));
        QVERIFY(!SameToken("", "abc"));
    }

    void wrongTokens() {
        TWrongTokenLimit limit;
        const QHostAddress one(u"192.0.2.1"_s);
        const QHostAddress mapped(u"::ffff:192.0.2.1"_s);
        const QHostAddress other(u"192.0.2.2"_s);
        const QHostAddress v6a(u"2001:db8:1:2::1"_s);
        const QHostAddress v6b(u"2001:db8:1:2::ffff"_s);
        const auto start = TWrongTokenLimit::TClock::now();
        for (int i = 0; i < TWrongTokenLimit::kAttempts - 1; ++i)
            limit.Wrong(one, start + i * 1s);
        QCOMPARE(limit.Waiting(one, start + 20s), 0s);
        limit.Wrong(mapped, start + 30s); // the same address through an IPv6 socket
        QCOMPARE(limit.Waiting(one, start + 30s), 30s);
        QCOMPARE(limit.Waiting(one, start + 59s + 1ms), 1s);
        QCOMPARE(limit.Waiting(other, start + 30s), 0s);
        QCOMPARE(limit.Waiting(one, start + 60s), 0s);
        // A new window starts with the next wrong token.
        limit.Wrong(one, start + 61s);
        QCOMPARE(limit.Waiting(one, start + 61s), 0s);
        // An IPv6 network counts as one address.
        for (int i = 0; i < TWrongTokenLimit::kAttempts / 2; ++i) {
            limit.Wrong(v6a, start);
            limit.Wrong(v6b, start);
        }
        QCOMPARE(limit.Waiting(QHostAddress(u"2001:db8:1:2::9"_s), start + 1s), 59s);
        QCOMPARE(limit.Waiting(QHostAddress(u"2001:db8:1:3::9"_s), start + 1s), 0s);
    }

    // Many addresses buy no more attempts than one once the table is full.
    void wrongTokensFromManyAddresses() {
        TWrongTokenLimit limit;
        const auto start = TWrongTokenLimit::TClock::now();
        for (quint32 i = 0; i < TWrongTokenLimit::kAddresses; ++i)
            limit.Wrong(QHostAddress(0x0a000000 + i), start);
        const QHostAddress late(0x0b000000);
        for (int i = 0; i < TWrongTokenLimit::kAttempts; ++i)
            limit.Wrong(QHostAddress(0x0b000000 + quint32(i)), start + 1s);
        QCOMPARE(limit.Waiting(late, start + 1s), 60s);
        QCOMPARE(limit.Waiting(QHostAddress(0x0c000000), start + 1s), 60s);
        // Once the old entries ran out, a new address gets a count of its own.
        limit.Wrong(QHostAddress(0x0d000000), start + 61s);
        QCOMPARE(limit.Waiting(QHostAddress(0x0d000000), start + 61s), 0s);
        QCOMPARE(limit.Waiting(QHostAddress(0x0c000000), start + 61s), 0s);
    }

    void responses() {
        QCOMPARE(ErrorJson("unauthorized", "A \"token\" is required."),
                 "{\"error\":\"unauthorized\",\"message\":\"A \\\"token\\\" is required.\"}");
        const QByteArray response = HttpResponse(429, "{}", true, "Retry-After: 3\r\n");
        QVERIFY(response.startsWith("HTTP/1.1 429 Too Many Requests\r\n"));
        QVERIFY(response.contains("\r\nContent-Length: 2\r\n"));
        QVERIFY(response.contains("\r\nConnection: close\r\n"));
        QVERIFY(response.contains("\r\nRetry-After: 3\r\n"));
        QVERIFY(response.endsWith("\r\n\r\n{}"));
        QVERIFY(!response.toLower().contains("access-control"));
    }
};

QTEST_APPLESS_MAIN(TestRemoteRules)
#include "tst_remoterules.moc"
