#include "httpurl.h"

#include <QTest>

#include <optional>

// URLs as the client takes them apart: the camera's own as built, a
// redirect's Location resolved against the URL it came from. The expected
// forms are what libcurl made of the same text.
class TestHttpUrl : public QObject {
    Q_OBJECT

private slots:
    void parts_data();
    void parts();
    void hostForms();
};

void TestHttpUrl::parts_data() {
    QTest::addColumn<QByteArray>("base"); // empty: the URL as the camera built it
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("parts"); // scheme, host, zone, port, target; empty: invalid

    const auto first = [](const char *name, const QByteArray &text, const QByteArrayList &parts) {
        QTest::addRow("%s", name) << QByteArray() << text << parts;
    };
    first("sent as built", "http://127.0.0.1:8080/cgi-bin/../x.cgi?cmd&./&..",
          {"http", "127.0.0.1", "", "8080", "/cgi-bin/../x.cgi?cmd&./&.."});
    first("escapes and a space stay", "http://127.0.0.1/a%2Fb?%41 x",
          {"http", "127.0.0.1", "", "", "/a%2Fb?%41 x"});
    first("UTF-8 stays", "http://127.0.0.1/\xc3\xbc?\xc3\xbc",
          {"http", "127.0.0.1", "", "", "/\xc3\xbc?\xc3\xbc"});
    first("name kept as written", "http://Cam-1_a.example./x",
          {"http", "Cam-1_a.example.", "", "", "/x"});
    first("zone", "http://[fe80::1%25eth0]:81/x", {"http", "[fe80::1]", "eth0", "81", "/x"});
    first("zone without escape", "http://[fe80::1%eth0]/", {"http", "[fe80::1]", "eth0", "", "/"});
    first("IPv6 in short form", "http://[0:0::1]/", {"http", "[::1]", "", "", "/"});
    first("IPv4 in dotted form", "http://127.1/", {"http", "127.0.0.1", "", "", "/"});
    first("fragment dropped", "http://127.0.0.1:8080/x?a#b?c",
          {"http", "127.0.0.1", "", "8080", "/x?a"});
    first("no path", "http://127.0.0.1:8080", {"http", "127.0.0.1", "", "8080", "/"});
    first("query without path", "http://127.0.0.1?q", {"http", "127.0.0.1", "", "", "/?q"});
    first("empty query kept", "http://127.0.0.1/x?", {"http", "127.0.0.1", "", "", "/x?"});
    first("port as a number", "http://127.0.0.1:0080/x", {"http", "127.0.0.1", "", "80", "/x"});
    first("empty port", "http://127.0.0.1:/x", {"http", "127.0.0.1", "", "", "/x"});
    first("scheme in capitals", "HTTP://127.0.0.1/", {"http", "127.0.0.1", "", "", "/"});
    first("credentials dropped", "http://u:p@127.0.0.1/", {"http", "127.0.0.1", "", "", "/"});
    first("other scheme", "ftp://127.0.0.2/", {"ftp", "127.0.0.2", "", "", "/"});
    first("unclosed bracket", "http://[::1/x", {});
    first("port too large", "http://127.0.0.1:99999/", {});
    first("tab", "http://127.0.0.1/a\tb", {});
    first("space in the host", "http://a b/", {});
    first("no slashes", "mailto:x@y", {});
    first("no host", "http://", {});

    const auto redirect = [](const char *name, const QByteArray &base, const QByteArray &location,
                             const QByteArrayList &parts) {
        QTest::addRow("Location %s", name) << base << location << parts;
    };
    const QByteArray start = "http://127.0.0.1:8080/cgi-bin/start";
    const QByteArray query = "http://127.0.0.1:8080/cgi-bin/x.cgi?a/b&c";
    const QByteArray dotted = "http://127.0.0.1:8080/a/b/../c/";
    const auto here = [](const QByteArray &target) {
        return QByteArrayList{"http", "127.0.0.1", "", "8080", target};
    };
    redirect("relative", start, "next?x=1", here("/cgi-bin/next?x=1"));
    redirect("relative to a query", query, "next?x=1", here("/cgi-bin/next?x=1"));
    redirect("up", start, "../up", here("/up"));
    redirect("above the root", start, "x/../../../y", here("/y"));
    redirect("up from dots as built", dotted, "../up", here("/a/up"));
    redirect("query alone", start, "?q", here("/cgi-bin/start?q"));
    redirect("query alone after a query", query, "?q", here("/cgi-bin/x.cgi?q"));
    redirect("query alone after dots", dotted, "?q", here("/a/c/?q"));
    redirect("fragment alone", start, "#f", here("/cgi-bin/"));
    redirect("spaces", start, "a b?c d", here("/cgi-bin/a%20b?c+d"));
    redirect("UTF-8", start, "/\xc3\xbc?\xc3\xbc", here("/%c3%bc?%c3%bc"));
    redirect("dots in the path", start, "/a/./b/.", here("/a/b/"));
    redirect("escaped slash is a segment", start, "/a%2Fb/..", here("/"));
    redirect("dots in the query stay", start, "/a?b/../c", here("/a?b/../c"));
    redirect("another host", start, "//127.0.0.2:81/p", {"http", "127.0.0.2", "", "81", "/p"});
    redirect("absolute", start, "HTTP://127.0.0.1/X", {"http", "127.0.0.1", "", "", "/X"});
    redirect("absolute with a zone", start, "http://[fe80::1%25eth0]:8/a b",
             {"http", "[fe80::1]", "eth0", "8", "/a%20b"});
    redirect("another scheme", start, "ftp://127.0.0.1/x", {"ftp", "127.0.0.1", "", "", "/x"});
    redirect("https", start, "https://127.0.0.1/", {"https", "127.0.0.1", "", "", "/"});
    redirect("scheme without slashes", start, "x:y", {});
    redirect("tab", start, "a\tb", {});
}

void TestHttpUrl::parts() {
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, parts);
    std::optional<THttpUrl> url;
    if (base.isEmpty()) {
        url = ParseHttpUrl(text);
    } else {
        const std::optional<THttpUrl> from = ParseHttpUrl(base);
        QVERIFY(from);
        url = RedirectUrl(*from, text);
    }
    QCOMPARE(url.has_value(), !parts.isEmpty());
    if (url)
        QCOMPARE(QByteArrayList({url->scheme, url->host, url->zone, url->port, url->target}),
                 parts);
}

void TestHttpUrl::hostForms() {
    const std::optional<THttpUrl> plain = ParseHttpUrl("http://[fe80::1%25eth0]/x");
    QVERIFY(plain);
    QCOMPARE(plain->HostHeader(), "[fe80::1]");
    QCOMPARE(plain->HostPort(), "[fe80::1]:80");
    const std::optional<THttpUrl> secure = ParseHttpUrl("https://127.0.0.2/x");
    QVERIFY(secure);
    QCOMPARE(secure->HostPort(), "127.0.0.2:443");
    const std::optional<THttpUrl> ported = ParseHttpUrl("https://127.0.0.2:80/x");
    QVERIFY(ported);
    QCOMPARE(ported->HostHeader(), "127.0.0.2:80");
    QCOMPARE(ported->HostPort(), "127.0.0.2:80");
}

QTEST_GUILESS_MAIN(TestHttpUrl)
#include "tst_httpurl.moc"
