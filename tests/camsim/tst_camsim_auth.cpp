#include "challenge.h"
#include "credentials.h"
#include "motionmodel.h"
#include "simauth.h"
#include "simserver.h"
#include "testclient.h"

#include <QJsonObject>
#include <QMap>
#include <QTest>

#include <variant>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using camsim::AuthScheme;
using camsim::test::HttpReply;

Q_DECLARE_METATYPE(camsim::AuthScheme)

namespace {

const QByteArray Home = "/cgi-bin/ptzctrl.cgi?ptzcmd&home";

// A guarded simulator on 127.0.0.1 whose camera pans right at 5°/s, so that a
// home command that ran shows a second later.
struct Rig {
    explicit Rig(AuthScheme scheme, int nonceUses = 0)
        : server(model, {},
                 {.user = u"kamera"_s,
                  .password = u"Zürich 1"_s,
                  .scheme = scheme,
                  .nonceUses = nonceUses}) {
        listening = server.listen(QHostAddress(u"127.0.0.1"_s), 0, camsim::Exposure::LoopbackOnly);
        panRight();
    }
    void panRight() {
        model.apply({.action = camsim::PtzAction::Right, .panSpeed = 1, .tiltSpeed = 1});
    }
    // Pan a second from now.
    double panLater() {
        now += 1s;
        return model.position().pan;
    }
    quint16 port() const { return server.port(); }
    QJsonObject state() const { return camsim::test::simState(port()); }

    std::chrono::milliseconds now{0};
    camsim::MotionModel model{[this] {
        return now;
    }};
    camsim::Server server;
    bool listening = false;
};

// The challenges of a reply's WWW-Authenticate lines, parsed as a client would.
QList<THttpChallenge> challengesOf(const HttpReply &reply) {
    QList<THttpChallenge> all;
    for (const QByteArray &line : reply.headers("WWW-Authenticate")) {
        const auto parsed = ParseChallenges(line);
        if (const auto *list = std::get_if<QList<THttpChallenge>>(&parsed))
            all << *list;
    }
    return all;
}

// A Digest answer as a field map; the response is computed from what is in it.
struct DigestAnswer {
    QMap<QByteArray, QByteArray> params;
    QByteArray password = "Zürich 1";
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5;

    DigestAnswer(const THttpChallenge &challenge, const QByteArray &uri) {
        params = {{"username", "kamera"},
                  {"realm", challenge.Param("realm").value_or(QByteArray())},
                  {"uri", uri},
                  {"nonce", challenge.Param("nonce").value_or(QByteArray())},
                  {"nc", "00000001"},
                  {"cnonce", "0a4f113b"},
                  {"qop", "auth"},
                  {"opaque", challenge.Param("opaque").value_or(QByteArray())},
                  {"algorithm", challenge.Param("algorithm").value_or(QByteArray())}};
        if (params["algorithm"] == "SHA-256")
            algorithm = QCryptographicHash::Sha256;
    }

    QByteArray header(const QByteArray &response = {}) const {
        const QByteArray computed = camsim::digestResponse(algorithm, {.user = params["username"],
                                                                       .realm = params["realm"],
                                                                       .password = password,
                                                                       .method = "GET",
                                                                       .uri = params["uri"],
                                                                       .nonce = params["nonce"],
                                                                       .nc = params["nc"],
                                                                       .cnonce = params["cnonce"]});
        QByteArray field =
            "Authorization: Digest response=\"" + (response.isEmpty() ? computed : response) + '"';
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            if (!it.value().isEmpty())
                field += ", " + it.key() + "=\"" + it.value() + '"';
        }
        return field + "\r\n";
    }
};

// The first challenge a request without credentials gets.
THttpChallenge firstChallenge(quint16 port) {
    return challengesOf(camsim::test::get(port, Home)).value(0);
}

} // namespace

class TestAuth : public QObject {
    Q_OBJECT

private slots:
    void digestResponse_data();
    void digestResponse();
    void challenges_data();
    void challenges();
    void digestAccepted_data();
    void digestAccepted();
    void digestRefused_data();
    void digestRefused();
    void nonceGoesStale();
    void basic_data();
    void basic();
    void projectClientGetsIn_data();
    void projectClientGetsIn();
    void stateIsOpen();
};

void TestAuth::digestResponse_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("response");

    // RFC 7616 section 3.9.1.
    QTest::newRow("MD5") << int(QCryptographicHash::Md5) << "8ca523f5e9506fed4657c9700eebdbec"_ba;
    QTest::newRow("SHA-256")
        << int(QCryptographicHash::Sha256)
        << "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"_ba;
}

void TestAuth::digestResponse() {
    QFETCH(int, algorithm);
    QFETCH(QByteArray, response);

    const QByteArray computed =
        camsim::digestResponse(QCryptographicHash::Algorithm(algorithm),
                               {.user = "Mufasa",
                                .realm = "http-auth@example.org",
                                .password = "Circle of Life",
                                .method = "GET",
                                .uri = "/dir/index.html",
                                .nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
                                .nc = "00000001",
                                .cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"});
    QCOMPARE(computed, response);
}

void TestAuth::challenges_data() {
    QTest::addColumn<AuthScheme>("scheme");
    QTest::addColumn<QStringList>("lines"); // patterns, in order

    const QString digest = uR"(^Digest realm="tellvane-camsim", qop="auth", algorithm=%1, )"
                           uR"(nonce="[A-Za-z0-9+/=]{16,}", opaque="[A-Za-z0-9+/=]{16,}"$)"_s;
    QTest::newRow("digest") << AuthScheme::Digest << QStringList{digest.arg(u"MD5"_s)};
    QTest::newRow("digest-sha256")
        << AuthScheme::DigestSha256 << QStringList{digest.arg(u"SHA-256"_s), digest.arg(u"MD5"_s)};
    QTest::newRow("basic") << AuthScheme::Basic
                           << QStringList{uR"(^Basic realm="tellvane-camsim", charset="UTF-8"$)"_s};
}

void TestAuth::challenges() {
    QFETCH(AuthScheme, scheme);
    QFETCH(QStringList, lines);

    Rig rig(scheme);
    QVERIFY(rig.listening);
    const HttpReply first = camsim::test::get(rig.port(), Home);
    QCOMPARE(first.status, 401);
    const QList<QByteArray> got = first.headers("WWW-Authenticate");
    QCOMPARE(got.size(), lines.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(QRegularExpression(lines[i]).match(QString::fromLatin1(got[i])).hasMatch(),
                 got[i].constData());
    QCOMPARE(challengesOf(first).size(), lines.size()); // a strict client parses them

    // Any CGI script, not just the command one; the opaque stays, the nonce is new.
    const HttpReply second = camsim::test::get(rig.port(), "/cgi-bin/other.cgi");
    QCOMPARE(second.status, 401);
    const THttpChallenge a = challengesOf(first).value(0);
    const THttpChallenge b = challengesOf(second).value(0);
    QCOMPARE(a.Param("opaque"), b.Param("opaque"));
    if (scheme != AuthScheme::Basic) {
        QVERIFY(a.Param("nonce") != b.Param("nonce"));
        // Both lines of one reply carry the same nonce.
        QCOMPARE(challengesOf(first).constLast().Param("nonce"), a.Param("nonce"));
    }

    const QJsonObject state = rig.state();
    QCOMPARE(state.value(u"requests"_s).toInt(), 2);
    QCOMPARE(state.value(u"unauthorized"_s).toInt(), 2);
    QVERIFY(rig.server.lastCommand().isEmpty());
    QCOMPARE(rig.panLater(), 5.0); // home never ran
}

void TestAuth::digestAccepted_data() {
    QTest::addColumn<AuthScheme>("scheme");
    QTest::addColumn<int>("challenge"); // which offered challenge the client answers

    QTest::newRow("MD5") << AuthScheme::Digest << 0;
    QTest::newRow("SHA-256") << AuthScheme::DigestSha256 << 0;
    QTest::newRow("MD5 where SHA-256 is offered too") << AuthScheme::DigestSha256 << 1;
}

void TestAuth::digestAccepted() {
    QFETCH(AuthScheme, scheme);
    QFETCH(int, challenge);

    Rig rig(scheme);
    const THttpChallenge offered =
        challengesOf(camsim::test::get(rig.port(), Home)).value(challenge);
    DigestAnswer answer(offered, Home);
    const HttpReply reply = camsim::test::get(rig.port(), Home, answer.header());
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.headers("WWW-Authenticate").isEmpty());
    QCOMPARE(rig.server.lastCommand(), u"home"_s);

    // The same nonce serves the next requests, counted on; keep-alive too.
    camsim::test::TestClient client(rig.port());
    QVERIFY(client.waitConnected());
    const QByteArray stop = "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop";
    for (const QByteArray &nc : {"00000002"_ba, "0000000a"_ba}) {
        DigestAnswer next(offered, stop);
        next.params["nc"] = nc;
        client.send("GET " + stop + " HTTP/1.1\r\n" + next.header() + "\r\n");
        const auto again = client.nextReply();
        QVERIFY(again);
        QCOMPARE(again->status, 200);
    }
    QCOMPARE(rig.server.lastCommand(), u"ptzstop 0 0"_s);
    const QJsonObject state = rig.state();
    QCOMPARE(state.value(u"requests"_s).toInt(), 4);
    QCOMPARE(state.value(u"unauthorized"_s).toInt(), 1);
}

void TestAuth::digestRefused_data() {
    QTest::addColumn<QByteArray>("field"); // "password", "response" or a parameter
    QTest::addColumn<QByteArray>("value"); // empty: the parameter left out
    QTest::addColumn<bool>("usedBefore");  // one request with nc 00000001 went first

    QTest::newRow("wrong password") << "password"_ba
                                    << "Zurich 1"_ba << false;
    QTest::newRow("wrong response") << "response"_ba
                                    << "0123456789abcdef0123456789abcdef"_ba << false;
    QTest::newRow("wrong user") << "username"_ba
                                << "admin"_ba << false;
    QTest::newRow("wrong realm") << "realm"_ba
                                 << "camera"_ba << false;
    QTest::newRow("wrong uri") << "uri"_ba
                               << "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop"_ba << false;
    QTest::newRow("unknown nonce") << "nonce"_ba
                                   << "bm90IGlzc3VlZCBoZXJl"_ba << false;
    QTest::newRow("replayed nc") << "nc"_ba
                                 << "00000001"_ba << true;
    QTest::newRow("nc not hex") << "nc"_ba
                                << "0000000g"_ba << false;
    QTest::newRow("nc too short") << "nc"_ba
                                  << "1"_ba << false;
    QTest::newRow("no qop") << "qop"_ba << QByteArray() << false;
    QTest::newRow("other qop") << "qop"_ba
                               << "auth-int"_ba << false;
    QTest::newRow("no cnonce") << "cnonce"_ba << QByteArray() << false;
    QTest::newRow("wrong opaque") << "opaque"_ba
                                  << "b3RoZXI="_ba << false;
    QTest::newRow("SHA-256 not offered") << "algorithm"_ba
                                         << "SHA-256"_ba << false;
}

void TestAuth::digestRefused() {
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(bool, usedBefore);

    Rig rig(AuthScheme::Digest);
    const THttpChallenge offered = firstChallenge(rig.port());
    int unauthorized = 1;
    if (usedBefore) {
        QCOMPARE(camsim::test::get(rig.port(), Home, DigestAnswer(offered, Home).header()).status,
                 200);
        rig.panRight();
    }

    DigestAnswer answer(offered, Home);
    if (field == "password") {
        answer.password = value;
    } else if (field != "response") {
        answer.params[field] = value;
        if (field == "algorithm")
            answer.algorithm = QCryptographicHash::Sha256;
    }
    const HttpReply reply =
        camsim::test::get(rig.port(), Home, answer.header(field == "response" ? value : ""));
    QCOMPARE(reply.status, 401);
    ++unauthorized;
    const THttpChallenge fresh = challengesOf(reply).value(0);
    QCOMPARE(fresh.Scheme, "digest"_ba);
    QVERIFY(fresh.Param("nonce") != offered.Param("nonce"));
    QVERIFY(!fresh.Param("stale"));

    QCOMPARE(rig.state().value(u"unauthorized"_s).toInt(), unauthorized);
    QCOMPARE(rig.panLater(), 5.0); // home did not run (again)
}

void TestAuth::nonceGoesStale() {
    Rig rig(AuthScheme::Digest, 2);
    const THttpChallenge offered = firstChallenge(rig.port());
    const auto withCount = [&](const THttpChallenge &challenge, const QByteArray &nc) {
        DigestAnswer answer(challenge, Home);
        answer.params["nc"] = nc;
        return answer;
    };
    QCOMPARE(camsim::test::get(rig.port(), Home, withCount(offered, "00000001").header()).status,
             200);
    QCOMPARE(camsim::test::get(rig.port(), Home, withCount(offered, "00000002").header()).status,
             200);

    // Used up: a wrong password still gets no stale flag, the right one does.
    DigestAnswer wrong = withCount(offered, "00000003");
    wrong.password = "Zurich 1";
    const HttpReply refused = camsim::test::get(rig.port(), Home, wrong.header());
    QCOMPARE(refused.status, 401);
    QVERIFY(!challengesOf(refused).value(0).Param("stale"));

    const HttpReply stale =
        camsim::test::get(rig.port(), Home, withCount(offered, "00000003").header());
    QCOMPARE(stale.status, 401);
    const THttpChallenge renewed = challengesOf(stale).value(0);
    QCOMPARE(renewed.Param("stale"), "true"_ba);
    QVERIFY(renewed.Param("nonce") != offered.Param("nonce"));
    QCOMPARE(renewed.Param("opaque"), offered.Param("opaque"));

    rig.panRight();
    QCOMPARE(camsim::test::get(rig.port(), Home, withCount(renewed, "00000001").header()).status,
             200);
    QCOMPARE(rig.panLater(), 0.0); // the new nonce's home ran
    const QJsonObject state = rig.state();
    QCOMPARE(state.value(u"requests"_s).toInt(), 6);
    QCOMPARE(state.value(u"unauthorized"_s).toInt(), 3);
}

void TestAuth::basic_data() {
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");

    const auto basic = [](const QByteArray &credentials) {
        return QByteArray("Basic ").append(credentials.toBase64());
    };
    QTest::newRow("right") << basic(u"kamera:Zürich 1"_s.toUtf8()) << 200;
    QTest::newRow("scheme in any case")
        << QByteArray("bAsIc ").append(u"kamera:Zürich 1"_s.toUtf8().toBase64()) << 200;
    QTest::newRow("wrong password") << basic("kamera:Zurich 1") << 401;
    QTest::newRow("wrong user") << basic(u"admin:Zürich 1"_s.toUtf8()) << 401;
    QTest::newRow("password in Latin-1") << basic(u"kamera:Zürich 1"_s.toLatin1()) << 401;
    QTest::newRow("not base64") << "Basic kamera:Zürich"_ba << 401;
    QTest::newRow("none") << QByteArray() << 401;
    QTest::newRow("digest") << R"(Digest username="kamera", response="00")"_ba << 401;
}

void TestAuth::basic() {
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);

    Rig rig(AuthScheme::Basic);
    const HttpReply reply = camsim::test::get(
        rig.port(), Home,
        authorization.isEmpty() ? QByteArray() : "Authorization: " + authorization + "\r\n");
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.headers("WWW-Authenticate").size(), status == 401 ? 1 : 0);
    QCOMPARE(rig.server.lastCommand().isEmpty(), status != 200);
    QCOMPARE(rig.state().value(u"unauthorized"_s).toInt(), status == 401 ? 1 : 0);
}

void TestAuth::projectClientGetsIn_data() {
    QTest::addColumn<AuthScheme>("scheme");
    QTest::addColumn<int>("method");

    QTest::newRow("digest") << AuthScheme::Digest << int(TAuthMethod::DigestMd5);
    QTest::newRow("digest-sha256") << AuthScheme::DigestSha256 << int(TAuthMethod::DigestSha256);
    QTest::newRow("basic") << AuthScheme::Basic << int(TAuthMethod::Basic);
}

// The application's own client code, written apart from this check, gets in.
void TestAuth::projectClientGetsIn() {
    QFETCH(AuthScheme, scheme);
    QFETCH(int, method);

    Rig rig(scheme);
    const auto strongest = StrongestChallenge(challengesOf(camsim::test::get(rig.port(), Home)));
    QVERIFY(strongest);
    QCOMPARE(int(strongest->first), method);
    const auto field =
        strongest->first == TAuthMethod::Basic
            ? BasicAuthorization(u"kamera"_s, u"Zürich 1"_s)
            : DigestAuthorization(strongest->first, strongest->second, u"kamera"_s, u"Zürich 1"_s,
                                  {.Method = "GET", .Uri = Home, .ClientNonce = "c0ffee00"});
    QVERIFY(std::holds_alternative<QByteArray>(field));
    const HttpReply reply = camsim::test::get(
        rig.port(), Home, "Authorization: " + std::get<QByteArray>(field) + "\r\n");
    QCOMPARE(reply.status, 200);
    QCOMPARE(rig.server.lastCommand(), u"home"_s);
}

void TestAuth::stateIsOpen() {
    Rig rig(AuthScheme::Digest);
    const HttpReply state = camsim::test::get(rig.port(), "/sim/state");
    QCOMPARE(state.status, 200);
    QVERIFY(state.headers("WWW-Authenticate").isEmpty());
    QVERIFY(state.body.contains(R"("unauthorized":0)"));
    // Outside the CGI nothing is guarded, as before.
    QCOMPARE(camsim::test::get(rig.port(), "/").status, 404);

    // An open simulator reports exactly what it always did.
    std::chrono::milliseconds now{0};
    camsim::MotionModel model([&] { return now; });
    camsim::Server open(model, {});
    QVERIFY(open.listen(QHostAddress(u"127.0.0.1"_s), 0, camsim::Exposure::LoopbackOnly));
    QCOMPARE(
        camsim::test::get(open.port(), "/sim/state").body,
        R"({"focus":100,"lastCommand":"","moving":false,"pan":0,"requests":0,"tilt":0,"zoom":1})"_ba);
}

QTEST_MAIN(TestAuth)
#include "tst_camsim_auth.moc"
