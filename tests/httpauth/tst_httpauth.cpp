#include "challenge.h"
#include "credentials.h"

#include <QCryptographicHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A parse result in one line: scheme{name=value;...} or scheme[token68],
// challenges separated by " | ", or "error: message".
QString Described(const std::variant<QList<THttpChallenge>, QString> &result) {
    if (const auto *failure = std::get_if<QString>(&result))
        return u"error: "_s + *failure;
    QStringList parts;
    for (const THttpChallenge &challenge : std::get<QList<THttpChallenge>>(result)) {
        QString part = QString::fromUtf8(challenge.Scheme);
        if (!challenge.Token68.isEmpty()) {
            part += u'[' + QString::fromUtf8(challenge.Token68) + u']';
        } else {
            QStringList params;
            for (const auto &[name, value] : challenge.Params)
                params.append(QString::fromUtf8(name) + u'=' + QString::fromUtf8(value));
            part += u'{' + params.join(u';') + u'}';
        }
        parts.append(part);
    }
    return parts.join(u" | "_s);
}

THttpChallenge Challenge(const QByteArray &field) {
    const auto parsed = ParseChallenges(field);
    const auto *list = std::get_if<QList<THttpChallenge>>(&parsed);
    return list && !list->isEmpty() ? list->first() : THttpChallenge();
}

// RFC 7616 section 3.9.1.
const QByteArray Rfc7616Challenge =
    R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=%1, )"
    R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
    R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";

} // namespace

class TestHttpAuth : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void strongest_data();
    void strongest();
    void chosen_data();
    void chosen();
    void digestAsTheRfcsCompute_data();
    void digestAsTheRfcsCompute();
    void digestField();
    void basic_data();
    void basic();
};

void TestHttpAuth::parse_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("parsed");
    const QString malformed = u"error: Malformed WWW-Authenticate header in response"_s;
    QTest::newRow("basic") << R"(Basic realm="cam")"_ba << u"basic{realm=cam}"_s;
    QTest::newRow("any case, blanks around =")
        << R"(DIGEST Realm = "a" ,NONCE=abc)"_ba << u"digest{realm=a;nonce=abc}"_s;
    QTest::newRow("escapes and a comma in quotes")
        << R"(Digest realm="a \"b\", c\\d", nonce="x")"_ba
        << uR"(digest{realm=a "b", c\d;nonce=x})"_s;
    QTest::newRow("two challenges in one field")
        << R"(Basic realm="a", Digest realm="b", nonce="n", qop="auth")"_ba
        << u"basic{realm=a} | digest{realm=b;nonce=n;qop=auth}"_s;
    QTest::newRow("empty elements and a bare scheme")
        << R"(, Negotiate ,, Basic realm=x,)"_ba << u"negotiate{} | basic{realm=x}"_s;
    QTest::newRow("token68") << "Newauth abc/+== , Basic realm=x"_ba
                             << u"newauth[abc/+==] | basic{realm=x}"_s;
    QTest::newRow("unknown parameters kept")
        << R"(Digest realm=r, nonce=n, foo="bar")"_ba << u"digest{realm=r;nonce=n;foo=bar}"_s;
    QTest::newRow("empty quoted value") << R"(Basic realm="")"_ba << u"basic{realm=}"_s;
    QTest::newRow("empty field") << ""_ba << u""_s;
    QTest::newRow("unterminated quote") << R"(Digest realm="abc)"_ba << malformed;
    QTest::newRow("escape at the end") << "Digest realm=\"abc\\"_ba << malformed;
    QTest::newRow("missing comma") << R"(Digest realm="a" nonce="b")"_ba << malformed;
    QTest::newRow("no value") << R"(Digest realm=, nonce="b")"_ba << malformed;
    QTest::newRow("parameter twice") << R"(Digest nonce="a", nonce="b")"_ba << malformed;
    QTest::newRow("line break in quotes") << "Digest realm=\"a\r\nX: y\""_ba << malformed;
    QTest::newRow("NUL in quotes") << QByteArray("Digest realm=\"a\0b\"", 18) << malformed;
    QTest::newRow("no scheme") << R"(="x")"_ba << malformed;
    QTest::newRow("quote after the scheme") << R"(Basic"x")"_ba << malformed;
    QTest::newRow("too long") << "Basic realm=" + QByteArray(kMaxChallengeField, 'a')
                              << u"error: WWW-Authenticate header in response is too long"_s;
    QTest::newRow("too many")
        << QByteArray("Basic, ").repeated(kMaxChallenges + 1)
        << u"error: Too many challenges in WWW-Authenticate header in response"_s;
}

void TestHttpAuth::parse() {
    QFETCH(QByteArray, field);
    QFETCH(QString, parsed);
    QCOMPARE(Described(ParseChallenges(field)), parsed);
}

void TestHttpAuth::strongest_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("method"); // -1: none
    QTest::addColumn<QByteArray>("realm");
    QTest::newRow("SHA-256 over MD5 over Basic")
        << R"(Basic realm="b", Digest realm="m", nonce=1, Digest realm="s", nonce=2, algorithm=SHA-256)"_ba
        << int(TAuthMethod::DigestSha256) << "s"_ba;
    QTest::newRow("MD5 over Basic, whatever the order")
        << R"(Digest realm="m", nonce=1, qop=auth, Basic realm="b")"_ba
        << int(TAuthMethod::DigestMd5) << "m"_ba;
    QTest::newRow("algorithm in any case")
        << R"(Digest realm=r, nonce=1, algorithm=sha-256-SESS, qop=auth)"_ba
        << int(TAuthMethod::DigestSha256Sess) << "r"_ba;
    QTest::newRow("unknown algorithm passed over")
        << R"(Digest realm=x, nonce=1, algorithm=SHA-512-256, Basic realm=b)"_ba
        << int(TAuthMethod::Basic) << "b"_ba;
    QTest::newRow("auth-int only passed over")
        << R"(Digest realm=x, nonce=1, qop="auth-int", Basic realm=b)"_ba << int(TAuthMethod::Basic)
        << "b"_ba;
    QTest::newRow("session without qop passed over")
        << R"(Digest realm=x, nonce=1, algorithm=MD5-sess)"_ba << -1 << ""_ba;
    QTest::newRow("digest without nonce") << R"(Digest realm=x)"_ba << -1 << ""_ba;
    QTest::newRow("no scheme spoken") << R"(Negotiate abc, NTLM)"_ba << -1 << ""_ba;
}

void TestHttpAuth::strongest() {
    QFETCH(QByteArray, field);
    QFETCH(int, method);
    QFETCH(QByteArray, realm);
    const auto parsed = ParseChallenges(field);
    QVERIFY(std::holds_alternative<QList<THttpChallenge>>(parsed));
    const auto chosen = StrongestChallenge(std::get<QList<THttpChallenge>>(parsed));
    QCOMPARE(chosen ? int(chosen->first) : -1, method);
    if (chosen)
        QCOMPARE(chosen->second.Param("realm"), realm);
}

void TestHttpAuth::chosen_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("clear");        // without TLS
    QTest::addColumn<bool>("digestBefore"); // the host offered Digest earlier
    QTest::addColumn<QString>("chosen");
    const QByteArray sha512 = R"(Digest realm=x, nonce=1, algorithm=SHA-512-256, Basic realm=b)";
    const QByteArray authInt = R"(Digest realm=x, nonce=1, qop="auth-int", Basic realm=b)";
    const QByteArray basic = R"(Basic realm=b)";
    QTest::newRow("SHA-512-256 and Basic") << sha512 << true << false << u"Basic in the clear"_s;
    QTest::newRow("SHA-512-256 and Basic, TLS") << sha512 << false << false << u"Basic"_s;
    QTest::newRow("auth-int only and Basic") << authInt << true << false << u"Basic in the clear"_s;
    QTest::newRow("Digest without a nonce and Basic")
        << R"(Basic realm=b, Digest realm=x)"_ba << true << false << u"Basic in the clear"_s;
    QTest::newRow("Basic after Digest") << basic << true << true << u"Basic in the clear"_s;
    QTest::newRow("Basic after Digest, TLS") << basic << false << true << u"Basic"_s;
    QTest::newRow("Basic only") << basic << true << false << u"Basic"_s;
    QTest::newRow("MD5 and Basic")
        << R"(Basic realm=b, Digest realm=m, nonce=1)"_ba << true << false << u"Digest"_s;
    QTest::newRow("SHA-512-256 only") << R"(Digest realm=x, nonce=1, algorithm=SHA-512-256)"_ba
                                      << false << false << u"Digest unsupported"_s;
    QTest::newRow("no scheme spoken")
        << R"(Negotiate abc, NTLM)"_ba << true << true << u"no scheme spoken"_s;
}

void TestHttpAuth::chosen() {
    QFETCH(QByteArray, field);
    QFETCH(bool, clear);
    QFETCH(bool, digestBefore);
    QFETCH(QString, chosen);
    const auto parsed = ParseChallenges(field);
    QVERIFY(std::holds_alternative<QList<THttpChallenge>>(parsed));
    const auto choice =
        ChooseChallenge(std::get<QList<THttpChallenge>>(parsed), clear, digestBefore);
    QString described;
    if (const auto *why = std::get_if<TUnanswered>(&choice)) {
        described = *why == TUnanswered::BasicInTheClear     ? u"Basic in the clear"_s
                    : *why == TUnanswered::DigestUnsupported ? u"Digest unsupported"_s
                                                             : u"no scheme spoken"_s;
    } else {
        described = std::get<0>(choice).first == TAuthMethod::Basic ? u"Basic"_s : u"Digest"_s;
    }
    QCOMPARE(described, chosen);
}

void TestHttpAuth::digestAsTheRfcsCompute_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("clientNonce");
    QTest::addColumn<QByteArray>("response");
    const QByteArray rfc7616Nonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    QTest::newRow("RFC 7616, MD5")
        << QByteArray(Rfc7616Challenge).replace("%1", "MD5") << u"Circle of Life"_s << rfc7616Nonce
        << "8ca523f5e9506fed4657c9700eebdbec"_ba;
    QTest::newRow("RFC 7616, SHA-256")
        << QByteArray(Rfc7616Challenge).replace("%1", "SHA-256") << u"Circle of Life"_s
        << rfc7616Nonce << "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"_ba;
    QTest::newRow("RFC 2617")
        << R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")"_ba
        << u"Circle Of Life"_s << "0a4f113b"_ba
        << "6629fae49393a05397450978507c4ef1"_ba;
}

void TestHttpAuth::digestAsTheRfcsCompute() {
    QFETCH(QByteArray, field);
    QFETCH(QString, password);
    QFETCH(QByteArray, clientNonce);
    QFETCH(QByteArray, response);
    const auto parsed = ParseChallenges(field);
    const auto chosen = StrongestChallenge(std::get<QList<THttpChallenge>>(parsed));
    QVERIFY(chosen);
    const auto authorization =
        DigestAuthorization(chosen->first, chosen->second, u"Mufasa"_s, password,
                            {"GET", "/dir/index.html", 1, clientNonce});
    QVERIFY(std::holds_alternative<QByteArray>(authorization));
    const THttpChallenge sent = Challenge(std::get<QByteArray>(authorization));
    QCOMPARE(sent.Scheme, "digest"_ba);
    QCOMPARE(sent.Param("response"), response);
    QCOMPARE(sent.Param("username"), "Mufasa"_ba);
    QCOMPARE(sent.Param("uri"), "/dir/index.html"_ba);
    QCOMPARE(sent.Param("nc"), "00000001"_ba);
    QCOMPARE(sent.Param("qop"), "auth"_ba);
    QCOMPARE(sent.Param("cnonce"), clientNonce);
    QCOMPARE(sent.Param("opaque"), chosen->second.Param("opaque"));
}

void TestHttpAuth::digestField() {
    // Without qop the older form: no nc, no cnonce; quotes in values escaped.
    const THttpChallenge challenge = Challenge(R"(Digest realm="a\"b", nonce="n")");
    const auto field = DigestAuthorization(TAuthMethod::DigestMd5, challenge, u"us\"er"_s, u"pw"_s,
                                           {"GET", "/cgi-bin/x?y&z", 0x1a, "c"});
    QVERIFY(std::holds_alternative<QByteArray>(field));
    const THttpChallenge sent = Challenge(std::get<QByteArray>(field));
    QCOMPARE(sent.Param("username"), "us\"er"_ba);
    QCOMPARE(sent.Param("realm"), "a\"b"_ba);
    QCOMPARE(sent.Param("nc"), std::nullopt);
    QCOMPARE(sent.Param("cnonce"), std::nullopt);
    QCOMPARE(sent.Param("algorithm"), std::nullopt);
    const QByteArray ha1 =
        QCryptographicHash::hash("us\"er:a\"b:pw", QCryptographicHash::Md5).toHex();
    const QByteArray ha2 =
        QCryptographicHash::hash("GET:/cgi-bin/x?y&z", QCryptographicHash::Md5).toHex();
    QCOMPARE(
        sent.Param("response"),
        QCryptographicHash::hash(QByteArray(ha1 + ":n:" + ha2), QCryptographicHash::Md5).toHex());
    // A counted nonce goes out as eight hex digits.
    const THttpChallenge withQop = Challenge(R"(Digest realm=r, nonce=n, qop=auth)");
    const auto counted = DigestAuthorization(TAuthMethod::DigestMd5, withQop, u"u"_s, u"p"_s,
                                             {"GET", "/", 0x1a, "c"});
    QCOMPARE(Challenge(std::get<QByteArray>(counted)).Param("nc"), "0000001a"_ba);
    // A line break in the user name would end the header.
    QVERIFY(std::holds_alternative<QString>(DigestAuthorization(
        TAuthMethod::DigestMd5, challenge, u"a\r\nX-Evil: 1"_s, u"p"_s, {"GET", "/", 1, "c"})));
}

void TestHttpAuth::basic_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("field"); // empty: refused
    QTest::newRow("RFC 7617") << u"Aladdin"_s << u"open sesame"_s
                              << "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="_ba;
    QTest::newRow("UTF-8, RFC 7617 section 2.1")
        << u"test"_s << u"123\u00a3"_s << "Basic dGVzdDoxMjPCow=="_ba;
    QTest::newRow("colon in the password") << u"a"_s << u"b:c"_s << "Basic YTpiOmM="_ba;
    QTest::newRow("colon in the user name") << u"a:b"_s << u"Sekr3t"_s << ""_ba;
    QTest::newRow("line break in the password") << u"a"_s << u"Sekr3t\n"_s << ""_ba;
}

void TestHttpAuth::basic() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, field);
    const auto made = BasicAuthorization(user, password);
    if (field.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(made));
        // The refusal never carries the secret.
        QVERIFY(!std::get<QString>(made).contains(u"Sekr3t"_s));
    } else {
        QCOMPARE(std::get<QByteArray>(made), field);
    }
}

QTEST_APPLESS_MAIN(TestHttpAuth)
#include "tst_httpauth.moc"
