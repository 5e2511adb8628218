// The control API's token: its form, and the class that holds it against a
// real Secret Service (gnome-keyring-daemon) on a session bus of the test's
// own, without one, and without a keyring module. HOME and the XDG folders
// are in a temporary folder: the user's keyring is never touched.
#include "privatebus.h"

#include "keyring.h"
#include "remotetoken.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A camera's entry beside the token's: a key only, nothing is sent to it.
const QString kHost = u"127.0.0.1:8080"_s;
const QString kPassword = u"Zoom w\u00f3r\u00f0 \u0142\u00e4$1"_s;
} // namespace

class TestRemoteToken : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void remoteTokenForm_data();
    void remoteTokenForm();
    void newRemoteTokens();
    void remoteTokenWithoutKeyring();
    void remoteTokenKeptInKeyring();
    void remoteTokenWithoutSecretService_data();
    void remoteTokenWithoutSecretService();

private:
    // Output lines of keyringprobe (or the token's probe) run with environment.
    QStringList Probe(const QStringList &arguments, const QProcessEnvironment &environment,
                      const QString &program = QStringLiteral(TELLVANE_KEYRING_PROBE));
    QStringList TokenProbe(const QStringList &arguments, const QProcessEnvironment &environment) {
        return Probe(arguments, environment, QStringLiteral(TELLVANE_TOKEN_PROBE));
    }
    // FEnvironment with HOME and the XDG folders in dir and a bus of its own there.
    QProcessEnvironment OwnBus(const QTemporaryDir &dir, std::unique_ptr<TPrivateBus> &bus);

    QTemporaryDir FDir;
    QProcessEnvironment FEnvironment;
};

void TestRemoteToken::initTestCase() {
    QVERIFY(FDir.isValid());
    const QString home = FDir.filePath(u"home"_s);
    const QString runtime = FDir.filePath(u"runtime"_s);
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::pair<const char *, QString> folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + u"/.local/share"_s},
        {"XDG_CONFIG_HOME", home + u"/.config"_s},
        {"XDG_CACHE_HOME", home + u"/.cache"_s},
        {"XDG_RUNTIME_DIR", runtime}};
    for (const auto &[name, value] : folders)
        qputenv(name, value.toUtf8());
    // This process reaches no bus: GLib ends a process whose session bus
    // goes away, and this one outlives the test's bus. The probes use it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FDir.filePath(u"nowhere"_s).toUtf8());
    FEnvironment = QProcessEnvironment::systemEnvironment();
}

void TestRemoteToken::remoteTokenForm_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("token");
    const QByteArray made = NewRemoteToken();
    QTest::newRow("one made") << made << true;
    QTest::newRow("every letter it takes")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq") << true;
    QTest::newRow("digits and both marks")
        << QByteArray("rstuvwxyz0123456789-_AAAAAAAAAAAAAAAAAAAAAA") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one short") << made.left(42) << false;
    QTest::newRow("one long") << made + 'A' << false;
    QTest::newRow("padded") << made + '=' << false;
    QTest::newRow("plain base64's marks") << QByteArray(made).replace(0, 2, "+/") << false;
    QTest::newRow("a space") << QByteArray(made).replace(20, 1, " ") << false;
    QTest::newRow("a line break at the end") << made.left(42) + '\n' << false;
    QTest::newRow("not ASCII") << QByteArray(made).replace(0, 2, "\xc3\xa9") << false;
}

void TestRemoteToken::remoteTokenForm() {
    QFETCH(QByteArray, text);
    QFETCH(bool, token);
    QCOMPARE(IsRemoteToken(text), token);
}

void TestRemoteToken::newRemoteTokens() {
    // 32 bytes each, none twice.
    QSet<QByteArray> made;
    for (int i = 0; i < 200; ++i) {
        const QByteArray token = NewRemoteToken();
        QVERIFY2(IsRemoteToken(token), token.constData());
        const auto decoded = QByteArray::fromBase64Encoding(
            token, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(decoded.decoded.size(), 32);
        made.insert(token);
    }
    QCOMPARE(made.size(), 200);
}

void TestRemoteToken::remoteTokenWithoutKeyring() {
    const QStringList noModule{FDir.filePath(u"none.so"_s)};
    {
        // Switched on without a keyring: one for this run, and it says why.
        TRemoteToken token(noModule, TKeyring::kDefaultTimeout);
        QSignalSpy changed(&token, &TRemoteToken::TokenChanged);
        token.Load(false);
        QTRY_VERIFY_WITH_TIMEOUT(token.Loaded(), 5000);
        QCOMPARE(token.Token(), QByteArray());
        QCOMPARE(changed.size(), 0);
        token.Load(true);
        QCOMPARE(changed.size(), 1);
        const QByteArray made = token.Token();
        QVERIFY(IsRemoteToken(made));
        QTRY_COMPARE_WITH_TIMEOUT(token.Kept(), std::optional(false), 5000);
        QCOMPARE(token.KeyringState(), TKeyringState::Missing);
        // Asked again, it stays the one there is.
        token.Load(true);
        QCOMPARE(token.Token(), made);
        QCOMPARE(changed.size(), 1);
    }
    {
        // A new token taken before the keyring's first answer is not undone by it.
        TRemoteToken token(noModule, TKeyring::kDefaultTimeout);
        QSignalSpy changed(&token, &TRemoteToken::TokenChanged);
        token.Load(true);
        const QByteArray taken = NewRemoteToken();
        token.Take(taken);
        QCOMPARE(token.Token(), taken);
        QTRY_VERIFY_WITH_TIMEOUT(token.Loaded() && token.Kept(), 5000);
        QCOMPARE(token.Token(), taken);
        QCOMPARE(changed.size(), 1);
        // Two taken in a row: the keyring's answer to the first tells nothing of the second.
        const QByteArray second = NewRemoteToken();
        token.Take(NewRemoteToken());
        token.Take(second);
        QCOMPARE(token.Kept(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(token.Kept(), 5000);
        QCOMPARE(token.Token(), second);
        QCOMPARE(changed.size(), 3);
    }
}

void TestRemoteToken::remoteTokenKeptInKeyring() {
    if (QStringLiteral(TELLVANE_DBUS_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_GNOME_KEYRING_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_DBUS_SEND).isEmpty())
        QSKIP("dbus-daemon, dbus-send or gnome-keyring-daemon missing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<TPrivateBus> bus;
    const QProcessEnvironment environment = OwnBus(dir, bus);
    TSecretService secrets(environment);
    QVERIFY(secrets.Ready());
    QCOMPARE(Probe({u"write"_s, kHost, kPassword}, environment), QStringList{u"done"_s});
    QCOMPARE(TokenProbe({u"load"_s}, environment), QStringList{u"none - available"_s});
    // Made on switching on, and there for the next run, in the keyring only.
    const QStringList made = TokenProbe({u"make"_s}, environment);
    QCOMPARE(made.size(), 1);
    const QString token = made.first().section(u' ', 0, 0);
    QVERIFY2(IsRemoteToken(token.toLatin1()), qPrintable(made.first()));
    QCOMPARE(made, QStringList{token + u" kept available"_s});
    QCOMPARE(TokenProbe({u"load"_s}, environment), QStringList{token + u" kept available"_s});
    QCOMPARE(TokenProbe({u"make"_s}, environment), QStringList{token + u" kept available"_s});
    QCOMPARE(FilesHolding(dir.path(), token), QStringList());

    // An entry of its own, named so, beside the camera's.
    QProcess search;
    search.setProcessEnvironment(environment);
    search.start(QStringLiteral(TELLVANE_DBUS_SEND),
                 {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s,
                  u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.SearchItems"_s,
                  u"dict:string:string:user,remote control token,server,Tellvane"_s});
    QVERIFY(search.waitForFinished(10000));
    const QString found = QString::fromUtf8(search.readAllStandardOutput());
    QCOMPARE(found.count(u"object path \"/org/freedesktop/secrets/collection/"_s), 1);
    const QString item = QRegularExpression(u"object path \"([^\"]+)\""_s).match(found).captured(1);
    QProcess label;
    label.setProcessEnvironment(environment);
    label.start(QStringLiteral(TELLVANE_DBUS_SEND),
                {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s, item,
                 u"org.freedesktop.DBus.Properties.Get"_s, u"string:org.freedesktop.Secret.Item"_s,
                 u"string:Label"_s});
    QVERIFY(label.waitForFinished(10000));
    QVERIFY(label.readAllStandardOutput().contains("\"Tellvane: remote control token\""));

    // "New token": the old one is gone from the keyring.
    const QStringList renewed = TokenProbe({u"renew"_s}, environment);
    const QString next = renewed.value(0).section(u' ', 0, 0);
    QVERIFY(IsRemoteToken(next.toLatin1()));
    QVERIFY(next != token);
    QCOMPARE(renewed, QStringList{next + u" kept available"_s});
    QCOMPARE(TokenProbe({u"load"_s}, environment), QStringList{next + u" kept available"_s});
    QCOMPARE(Probe({u"read"_s, kHost}, environment), QStringList{u"done "_s + kPassword});

    // An entry that holds no token counts as none: another is made in its place.
    QCOMPARE(TokenProbe({u"store"_s, {}, u"not a token"_s}, environment), QStringList());
    QCOMPARE(TokenProbe({u"load"_s}, environment), QStringList{u"none - available"_s});
    const QString replaced = TokenProbe({u"make"_s}, environment).value(0).section(u' ', 0, 0);
    QVERIFY(IsRemoteToken(replaced.toLatin1()));
    QCOMPARE(TokenProbe({u"load"_s}, environment), QStringList{replaced + u" kept available"_s});
    QCOMPARE(Probe({u"remove"_s, kHost}, environment), QStringList{u"done"_s});
}

void TestRemoteToken::remoteTokenWithoutSecretService_data() {
    QTest::addColumn<bool>("sessionBus");
    QTest::newRow("no Secret Service on the bus") << true;
    QTest::newRow("no session bus") << false;
}

void TestRemoteToken::remoteTokenWithoutSecretService() {
    QFETCH(bool, sessionBus);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<TPrivateBus> bus;
    QProcessEnvironment environment = OwnBus(dir, bus);
    if (!sessionBus)
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                           u"unix:path="_s + dir.filePath(u"nowhere"_s));
    const QString timeout = u"2000"_s;
    // For this run only, and written nowhere.
    const QStringList made = TokenProbe({u"make"_s, timeout}, environment);
    const QString token = made.value(0).section(u' ', 0, 0);
    QVERIFY2(IsRemoteToken(token.toLatin1()), qPrintable(made.join(u'\n')));
    QCOMPARE(made, QStringList{token + u" thisrun missing"_s});
    QCOMPARE(TokenProbe({u"load"_s, timeout}, environment), QStringList{u"none - missing"_s});
    QCOMPARE(FilesHolding(dir.path(), token), QStringList());
    QCOMPARE(FilesHolding(FDir.path(), token), QStringList());
}

QStringList TestRemoteToken::Probe(const QStringList &arguments,
                                   const QProcessEnvironment &environment, const QString &program) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    if (!probe.waitForFinished(15000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return {u"no answer"_s};
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QProcessEnvironment TestRemoteToken::OwnBus(const QTemporaryDir &dir,
                                            std::unique_ptr<TPrivateBus> &bus) {
    QProcessEnvironment environment = FEnvironment;
    environment.insert(u"HOME"_s, dir.path());
    for (const QString &name : {u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s})
        environment.insert(name, dir.filePath(name));
    bus = std::make_unique<TPrivateBus>(dir.filePath(u"bus"_s));
    if (bus->Address().isEmpty())
        qFatal("no private bus");
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus->Address());
    return environment;
}

QTEST_GUILESS_MAIN(TestRemoteToken)
#include "tst_remotetoken.moc"
