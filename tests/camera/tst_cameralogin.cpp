#include "cameratest.h"

#include <QSet>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TFakeLogin)
Q_DECLARE_METATYPE(TFakeLogin::TScheme)
Q_DECLARE_METATYPE(TLinkOutcome)
Q_DECLARE_METATYPE(TCameraLink::TState)

namespace {
const QString kUser = u"operator"_s;
const QString kPassword = u"s3cr\u00e9t-pw"_s;
const QString kCommand = u"/cgi-bin/ptzctrl.cgi?ptzcmd&home"_s;
const QString kBasicInTheClear =
    u"Camera asks for an unsupported login: Basic without TLS, although it offered Digest"_s;
const QString kDigestUnsupported =
    u"Camera asks for an unsupported login: Digest of an algorithm or qop not supported"_s;

TFakeLogin loginOf(TFakeLogin::TScheme scheme) {
    TFakeLogin login;
    login.Scheme = scheme;
    login.User = kUser.toUtf8();
    login.Password = kPassword.toUtf8();
    return login;
}

// The camera's error lines once every command queued has ended.
QStringList messagesAfterShutdown(TCamera &camera) {
    camera.Shutdown(std::chrono::steady_clock::now() + kArrival);
    QStringList lines;
    camera.FetchErrors(&lines);
    return messagesOf(lines);
}

QByteArrayList authorizationsOf(const QList<TFakeRequest> &requests) {
    QByteArrayList sent;
    for (const TFakeRequest &request : requests)
        sent.append(request.header("Authorization"));
    return sent;
}
} // namespace

// Commands to a camera that asks for a user name and password, and a camera
// that tries to get them where they do not belong.
class TestCameraLogin : public QObject {
    Q_OBJECT

private slots:
    void challengedCommandsCostOneRequestEach_data();
    void challengedCommandsCostOneRequestEach();
    void staleNonceCostsOneRequest();
    void answersFollowAChangedLogin_data();
    void answersFollowAChangedLogin();
    void newUserForgetsTheChallenge();
    void wrongPasswordIsRefused();
    void credentialsStayWithTheirCamera();
    void latePasswordLetsTheCommandThrough();
    void passwordThatNeverComesFailsAsWithout();
    void noUserSendsNoCredentials();
    void challengeThatCannotBeAnswered_data();
    void challengeThatCannotBeAnswered();
    void basicNeverInTheClearWhereDigestIsOffered_data();
    void basicNeverInTheClearWhereDigestIsOffered();
    void basicAfterDigestIsNotSent();
    void loginThatCannotBeSent_data();
    void loginThatCannotBeSent();
    void probeAsksWithTheLogin();
    void questionTellsTheLogin_data();
    void questionTellsTheLogin();
    void linkAfterOutcome_data();
    void linkAfterOutcome();
};

void TestCameraLogin::challengedCommandsCostOneRequestEach_data() {
    QTest::addColumn<TFakeLogin>("login");
    QTest::newRow("Basic") << loginOf(TFakeLogin::Basic);
    QTest::newRow("MD5") << loginOf(TFakeLogin::DigestMd5);
    QTest::newRow("MD5-sess") << loginOf(TFakeLogin::DigestMd5Sess);
    QTest::newRow("SHA-256") << loginOf(TFakeLogin::DigestSha256);
    QTest::newRow("SHA-256-sess") << loginOf(TFakeLogin::DigestSha256Sess);
    TFakeLogin unnamed = loginOf(TFakeLogin::DigestMd5);
    unnamed.Named = false;
    QTest::newRow("MD5 unnamed, RFC 2617") << unnamed;
    unnamed.Qop = false;
    QTest::newRow("MD5 without qop") << unnamed;
    TFakeLogin several = loginOf(TFakeLogin::DigestSha256);
    several.Others = {"Basic realm=\"fake camera\"",
                      "Digest realm=\"fake camera\", qop=\"auth\", nonce=\"weak\""};
    QTest::newRow("strongest of several lines") << several;
    several.OneLine = true;
    QTest::newRow("strongest of one line") << several;
}

void TestCameraLogin::challengedCommandsCostOneRequestEach() {
    QFETCH(TFakeLogin, login);
    TFakeCamera fake;
    fake.requireLogin(login);
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    for (int i = 0; i < 4; ++i)
        camera.Home();
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
    QCOMPARE(camera.Link().State, TCameraLink::Answering);
    // The first is challenged; every other goes out with credentials at once.
    const QByteArrayList sent = authorizationsOf(fake.requests());
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent.first(), QByteArray());
    const QByteArray scheme = login.Scheme == TFakeLogin::Basic ? "Basic " : "Digest ";
    for (const QByteArray &authorization : sent.sliced(1))
        QVERIFY2(authorization.startsWith(scheme), authorization.constData());
    if (login.Scheme != TFakeLogin::Basic && login.Qop) {
        QSet<QByteArray> nonces;
        for (const QByteArray &authorization : sent.sliced(1))
            nonces.insert(
                authorization.sliced(authorization.indexOf("cnonce=")).split(',').first());
        QCOMPARE(nonces.size(), 4);
        QVERIFY(sent.last().contains("nc=00000004"));
    }
}

void TestCameraLogin::staleNonceCostsOneRequest() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestSha256));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.Home();
    QVERIFY(fake.waitForRequests(2, kArrival));
    fake.expireNonce();
    camera.Home();
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
    const QByteArrayList sent = authorizationsOf(fake.requests());
    QCOMPARE(sent.size(), 5);
    QVERIFY(sent[3].contains("nc=00000001"));
    QVERIFY(sent[4].contains("nc=00000002"));
}

void TestCameraLogin::answersFollowAChangedLogin_data() {
    QTest::addColumn<TFakeLogin>("changed"); // the camera's from then on
    QTest::addColumn<bool>("sameNonce");     // or a new one with it
    QTest::addColumn<QString>("password");   // the login's from then on
    QTest::addColumn<int>("requests");       // of the next command
    TFakeLogin password = loginOf(TFakeLogin::DigestMd5);
    password.Password = "n3w-pw";
    QTest::newRow("new password, same challenge") << password << true << u"n3w-pw"_s << 1;
    QTest::newRow("new nonce") << loginOf(TFakeLogin::DigestMd5) << false << kPassword << 2;
    TFakeLogin realm = loginOf(TFakeLogin::DigestMd5);
    realm.Realm = "another realm";
    QTest::newRow("new realm") << realm << false << kPassword << 2;
    QTest::newRow("new algorithm") << loginOf(TFakeLogin::DigestSha256) << false << kPassword << 2;
    QTest::newRow("session algorithm")
        << loginOf(TFakeLogin::DigestMd5Sess) << false << kPassword << 2;
    TFakeLogin noQop = loginOf(TFakeLogin::DigestMd5);
    noQop.Qop = false;
    QTest::newRow("qop no longer offered") << noQop << false << kPassword << 2;
}

void TestCameraLogin::answersFollowAChangedLogin() {
    QFETCH(TFakeLogin, changed);
    QFETCH(bool, sameNonce);
    QFETCH(QString, password);
    QFETCH(int, requests);
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestMd5));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    // The challenge, its answer, and one more answered at once.
    camera.Home();
    camera.Home();
    QVERIFY(fake.waitForRequests(3, kArrival));
    if (sameNonce)
        fake.changeLogin(changed);
    else
        fake.requireLogin(changed);
    camera.SetPassword(password);
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
    QCOMPARE(fake.requests().size(), 3 + requests);
    // The first challenge, and the new one where there is one.
    QCOMPARE(fake.loginFailures(), 1 + (requests - 1));
}

void TestCameraLogin::newUserForgetsTheChallenge() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::Basic));
    TCamera camera(fake.host());
    camera.SetUser(u"other"_s);
    camera.SetPassword(kPassword);
    camera.Home();
    QVERIFY(fake.waitForRequests(2, kArrival));
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera),
             QStringList({u"Unexpected response status code: 401"_s}));
    // The other user's credentials are not sent up front for this one.
    const QByteArrayList sent = authorizationsOf(fake.requests());
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent[2], QByteArray());
    QCOMPARE(camera.Link().State, TCameraLink::Answering);
}

void TestCameraLogin::wrongPasswordIsRefused() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestMd5));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    const QString wrong = u"wr0ng-pw"_s;
    camera.SetPassword(wrong);
    camera.Home();
    camera.Home();
    const QStringList messages = messagesAfterShutdown(camera);
    QCOMPARE(messages, QStringList(2, u"Unexpected response status code: 401"_s));
    QCOMPARE(camera.Link().State, TCameraLink::Refused);
    // Each command asks again once, with the camera's newest challenge: never more.
    QCOMPARE(fake.requests().size(), 4);
    for (const QString &message : messages)
        QVERIFY(!message.contains(wrong) && !message.contains(kPassword));
}

void TestCameraLogin::credentialsStayWithTheirCamera() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::Basic));
    TFakeCamera elsewhere; // another port of the same address
    elsewhere.requireLogin(loginOf(TFakeLogin::Basic));
    fake.setDefaultAnswer(TFakeAnswer::redirect(302, elsewhere.url(kCommand).toLatin1()));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.Home();
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera),
             QStringList(2, u"Unexpected response status code: 401"_s));
    // The camera's own port got them; the one it sent the command on never did,
    // nor was its challenge answered.
    QCOMPARE(authorizationsOf(fake.requests()).sliced(1),
             QByteArrayList(2, "Basic " + (kUser + u':' + kPassword).toUtf8().toBase64()));
    QCOMPARE(authorizationsOf(elsewhere.requests()), QByteArrayList(2));
}

void TestCameraLogin::latePasswordLetsTheCommandThrough() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestMd5));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.Home();
    QVERIFY(fake.waitForRequests(1, kArrival));
    QThread::msleep(300); // the keyring takes its time
    camera.SetPassword(kPassword);
    QVERIFY(fake.waitForRequests(2, kArrival));
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
    QCOMPARE(fake.requests().size(), 2);
}

void TestCameraLogin::passwordThatNeverComesFailsAsWithout() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestMd5));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.Home();
    // Within the command's own bound of 5 s.
    QCOMPARE(messagesOf(fetchErrors(camera, 1, 8s)),
             QStringList({u"Unexpected response status code: 401"_s}));
    QCOMPARE(camera.Link().State, TCameraLink::Answering);
    QCOMPARE(fake.requests().size(), 1);
}

void TestCameraLogin::noUserSendsNoCredentials() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::Basic));
    TCamera camera(fake.host());
    camera.SetPassword(kPassword);
    camera.Home();
    camera.SetUser(kUser);
    camera.SetUser(QString());
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera),
             QStringList(2, u"Unexpected response status code: 401"_s));
    QCOMPARE(authorizationsOf(fake.requests()), QByteArrayList(2));
}

void TestCameraLogin::challengeThatCannotBeAnswered_data() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("message");
    QTest::addColumn<TCameraLink::TState>("link");
    QTest::newRow("malformed") << QByteArray("WWW-Authenticate: Digest realm=\"cam\r\n")
                               << u"Malformed WWW-Authenticate header in response"_s
                               << TCameraLink::Answering;
    QTest::newRow("malformed second line")
        << QByteArray("WWW-Authenticate: Basic realm=\"cam\"\r\nWWW-Authenticate: Digest ,=\r\n")
        << u"Malformed WWW-Authenticate header in response"_s << TCameraLink::Answering;
    QTest::newRow("no known scheme")
        << QByteArray("WWW-Authenticate: NTLM\r\n") << u"Unexpected response status code: 401"_s
        << TCameraLink::Unsupported;
    QTest::newRow("no challenge") << QByteArray() << u"Unexpected response status code: 401"_s
                                  << TCameraLink::Answering;
    QTest::newRow("too many lines")
        << QByteArray("WWW-Authenticate: Basic realm=\"cam\"\r\n").repeated(17)
        << u"Too many challenges in WWW-Authenticate header in response"_s
        << TCameraLink::Answering;
    QTest::newRow("Digest SHA-512-256 only")
        << QByteArray("WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", qop=\"auth\", "
                      "algorithm=SHA-512-256\r\n")
        << kDigestUnsupported << TCameraLink::Unsupported;
}

void TestCameraLogin::challengeThatCannotBeAnswered() {
    QFETCH(QByteArray, fields);
    QFETCH(QString, message);
    QFETCH(TCameraLink::TState, link);
    TFakeCamera fake;
    fake.queueAnswer(TFakeAnswer::raw("HTTP/1.1 401 Unauthorized\r\n" + fields + "\r\n"));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera), QStringList{message});
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(camera.Link().State, link);
}

void TestCameraLogin::basicNeverInTheClearWhereDigestIsOffered_data() {
    QTest::addColumn<TFakeLogin>("login");
    QTest::addColumn<QString>("message"); // empty: every command goes through
    TFakeLogin sha512 = loginOf(TFakeLogin::Basic);
    sha512.Others = {"Digest realm=\"fake camera\", qop=\"auth\", algorithm=SHA-512-256, "
                     "nonce=\"n1\""};
    QTest::newRow("Digest SHA-512-256 and Basic") << sha512 << kBasicInTheClear;
    sha512.OneLine = true;
    QTest::newRow("Digest SHA-512-256 and Basic, one line") << sha512 << kBasicInTheClear;
    TFakeLogin authInt = loginOf(TFakeLogin::Basic);
    authInt.Others = {"Digest realm=\"fake camera\", qop=\"auth-int\", nonce=\"n1\""};
    QTest::newRow("Digest with qop=auth-int only and Basic") << authInt << kBasicInTheClear;
    QTest::newRow("Basic only") << loginOf(TFakeLogin::Basic) << QString();
    QTest::newRow("Digest MD5") << loginOf(TFakeLogin::DigestMd5) << QString();
    QTest::newRow("Digest SHA-256") << loginOf(TFakeLogin::DigestSha256) << QString();
}

void TestCameraLogin::basicNeverInTheClearWhereDigestIsOffered() {
    QFETCH(TFakeLogin, login);
    QFETCH(QString, message);
    TFakeCamera fake;
    fake.requireLogin(login);
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    for (int i = 0; i < 3; ++i)
        camera.Home();
    const QStringList messages = messagesAfterShutdown(camera);
    const QByteArrayList sent = authorizationsOf(fake.requests());
    if (message.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QCOMPARE(camera.Link().State, TCameraLink::Answering);
        QCOMPARE(sent.size(), 4);
        return;
    }
    // Each command asked once, and nothing of the login went out.
    QCOMPARE(messages, QStringList(3, message));
    QCOMPARE(camera.Link().State, TCameraLink::Unsupported);
    QCOMPARE(sent, QByteArrayList(3));
}

void TestCameraLogin::basicAfterDigestIsNotSent() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestSha256));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.Home();
    QVERIFY(fake.waitForRequests(2, kArrival));
    QTRY_COMPARE_WITH_TIMEOUT(camera.Link().State, TCameraLink::Answering, 10000);
    // Whoever answers in the camera's name now asks for Basic.
    fake.requireLogin(loginOf(TFakeLogin::Basic));
    camera.Home();
    camera.Home();
    QCOMPARE(messagesAfterShutdown(camera), QStringList(2, kBasicInTheClear));
    QCOMPARE(camera.Link().State, TCameraLink::Unsupported);
    const QByteArrayList sent = authorizationsOf(fake.requests());
    QCOMPARE(sent.size(), 4);
    for (const QByteArray &authorization : sent)
        QVERIFY2(!authorization.startsWith("Basic"), authorization.constData());
}

void TestCameraLogin::loginThatCannotBeSent_data() {
    QTest::addColumn<TFakeLogin::TScheme>("scheme");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString basicUser =
        u"The user name cannot be sent: it holds a colon or a control character"_s;
    QTest::newRow("Basic, colon in the user")
        << TFakeLogin::Basic << u"op:erator"_s << kPassword << basicUser;
    QTest::newRow("Basic, line end in the user")
        << TFakeLogin::Basic << u"op\r\nX: y"_s << kPassword << basicUser;
    QTest::newRow("Basic, control in the password")
        << TFakeLogin::Basic << kUser << u"pw\r\nX: y"_s
        << u"The password cannot be sent: it holds a control character"_s;
    QTest::newRow("Digest, line end in the user")
        << TFakeLogin::DigestSha256 << u"op\nerator"_s << kPassword
        << u"The user name cannot be sent: it holds a control character"_s;
}

void TestCameraLogin::loginThatCannotBeSent() {
    QFETCH(TFakeLogin::TScheme, scheme);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TFakeCamera fake;
    fake.requireLogin(loginOf(scheme));
    TCamera camera(fake.host());
    camera.SetUser(user);
    camera.SetPassword(password);
    camera.Home();
    const QStringList messages = messagesAfterShutdown(camera);
    QCOMPARE(messages, QStringList{message});
    QVERIFY(!messages.first().contains(password));
    QCOMPARE(authorizationsOf(fake.requests()), QByteArrayList(1));
}

void TestCameraLogin::probeAsksWithTheLogin() {
    TFakeCamera fake;
    fake.requireLogin(loginOf(TFakeLogin::DigestSha256));
    TCamera camera(fake.host());
    camera.SetUser(kUser);
    camera.SetPassword(kPassword);
    camera.SetWatching(true);
    camera.Home();
    QVERIFY(fake.waitForRequests(2, kArrival));
    // The probe comes 3 s after: challenged as well, and answered.
    QVERIFY(fake.waitForRequests(4, kArrival));
    const QList<TFakeRequest> requests = fake.requests();
    QVERIFY(requests[2].target().endsWith("get_device_conf"));
    QVERIFY(requests[3].target().endsWith("get_device_conf"));
    QVERIFY(requests[3].header("Authorization").startsWith("Digest "));
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
}

void TestCameraLogin::questionTellsTheLogin_data() {
    QTest::addColumn<TFakeLogin>("login");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("passwordLate"); // set once the camera has sent its challenge
    QTest::addColumn<TCameraLink::TState>("link");
    QTest::addColumn<QByteArray>("authorization"); // how the last request starts; empty: none
    QTest::addColumn<int>("requests");
    const TFakeLogin basic = loginOf(TFakeLogin::Basic);
    const TFakeLogin md5 = loginOf(TFakeLogin::DigestMd5);
    const TFakeLogin sha256 = loginOf(TFakeLogin::DigestSha256);
    QTest::newRow("Basic") << basic << kUser << kPassword << false << TCameraLink::Answering
                           << "Basic "_ba << 2;
    QTest::newRow("Digest MD5") << md5 << kUser << kPassword << false << TCameraLink::Answering
                                << "Digest "_ba << 2;
    QTest::newRow("Digest SHA-256")
        << sha256 << kUser << kPassword << false << TCameraLink::Answering << "Digest "_ba << 2;
    QTest::newRow("password from the keyring later")
        << sha256 << kUser << kPassword << true << TCameraLink::Answering << "Digest "_ba << 2;
    QTest::newRow("wrong password")
        << md5 << kUser << u"wrong"_s << false << TCameraLink::Refused << "Digest "_ba << 2;
    QTest::newRow("no user: the 401 is an answer")
        << md5 << QString() << QString() << false << TCameraLink::Answering << QByteArray() << 1;
    TFakeLogin basicBesideDigest = basic;
    basicBesideDigest.Others = {"Digest realm=\"fake camera\", qop=\"auth-int\", nonce=\"n1\""};
    QTest::newRow("Basic in the clear beside Digest")
        << basicBesideDigest << kUser << kPassword << false << TCameraLink::Unsupported
        << QByteArray() << 1;
    TFakeLogin unnamed = md5;
    unnamed.Others = {"Digest realm=\"fake camera\", qop=\"auth\", algorithm=SHA-512-256, "
                      "nonce=\"n2\""};
    QTest::newRow("Digest MD5 beside one not spoken")
        << unnamed << kUser << kPassword << false << TCameraLink::Answering << "Digest "_ba << 2;
}

// The question alone, before any command: challenged, answered once with the
// login, and what became of it shown on the link.
void TestCameraLogin::questionTellsTheLogin() {
    QFETCH(TFakeLogin, login);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, passwordLate);
    QFETCH(TCameraLink::TState, link);
    QFETCH(QByteArray, authorization);
    QFETCH(int, requests);
    TFakeCamera fake;
    fake.requireLogin(login);
    TCamera camera(fake.host());
    camera.SetUser(user);
    if (!passwordLate && !password.isEmpty())
        camera.SetPassword(password);
    camera.SetAskBeforeCommand(true);
    camera.SetWatching(true);
    if (passwordLate) {
        QVERIFY(fake.waitForRequests(1, kArrival));
        QThread::msleep(300); // the keyring takes its time, within the question's 2 s
        camera.SetPassword(password);
    }
    const QDeadlineTimer deadline(kArrival);
    while (camera.Link().State == TCameraLink::Untried && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(camera.Link().State, link);
    const QList<TFakeRequest> sent = fake.requests();
    QCOMPARE(sent.size(), requests);
    for (const TFakeRequest &request : sent)
        QVERIFY(request.target().endsWith("get_device_conf"));
    QVERIFY(sent.constLast().header("Authorization").startsWith(authorization));
    QCOMPARE(authorization.isEmpty(), sent.constLast().header("Authorization").isEmpty());
    QCOMPARE(messagesAfterShutdown(camera), QStringList());
}

void TestCameraLogin::linkAfterOutcome_data() {
    QTest::addColumn<TCameraLink::TState>("before");
    QTest::addColumn<TLinkOutcome>("outcome");
    QTest::addColumn<TCameraLink::TState>("after");
    QTest::newRow("refused") << TCameraLink::Answering << TLinkOutcome::Refused
                             << TCameraLink::Refused;
    QTest::newRow("refused, then a 401 without credentials")
        << TCameraLink::Refused << TLinkOutcome::Answered << TCameraLink::Refused;
    QTest::newRow("refused, then success")
        << TCameraLink::Refused << TLinkOutcome::Succeeded << TCameraLink::Answering;
    QTest::newRow("refused, then gone")
        << TCameraLink::Refused << TLinkOutcome::NoAnswer << TCameraLink::NoAnswer;
    QTest::newRow("untried, then a 404")
        << TCameraLink::Untried << TLinkOutcome::Answered << TCameraLink::Answering;
    QTest::newRow("unsupported") << TCameraLink::Answering << TLinkOutcome::Unsupported
                                 << TCameraLink::Unsupported;
    QTest::newRow("unsupported, then a 401 without credentials")
        << TCameraLink::Unsupported << TLinkOutcome::Answered << TCameraLink::Unsupported;
    QTest::newRow("unsupported, then success")
        << TCameraLink::Unsupported << TLinkOutcome::Succeeded << TCameraLink::Answering;
    QTest::newRow("unsupported, then gone")
        << TCameraLink::Unsupported << TLinkOutcome::NoAnswer << TCameraLink::NoAnswer;
}

void TestCameraLogin::linkAfterOutcome() {
    QFETCH(TCameraLink::TState, before);
    QFETCH(TLinkOutcome, outcome);
    QFETCH(TCameraLink::TState, after);
    QCOMPARE(NextLink({before, QTime()}, outcome, QTime(9, 0)).State, after);
}

QTEST_GUILESS_MAIN(TestCameraLogin)
#include "tst_cameralogin.moc"
