#include "privatebus.h"

#include "keyring.h"
#include "passwordstore.h"
#include "sessionbus.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Loopback and documentation addresses: keys only, nothing is sent to them.
const QString kHost = u"127.0.0.1:8080"_s;
const QString kOtherHost = u"[::1]:8080"_s;
// Not ASCII, with a space: it must come back as it went in.
const QString kPassword = u"Zoom w\u00f3r\u00f0 \u0142\u00e4$1"_s;

bool ModuleLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqt6keychain");
}

TKeyringResult Finished(QSignalSpy &spy) {
    return spy.isEmpty() ? TKeyringResult{} : spy.takeFirst().at(1).value<TKeyringResult>();
}
} // namespace

// The keyring against a real Secret Service (gnome-keyring-daemon) on a
// session bus of the test's own, with HOME and the XDG folders in a
// temporary folder: the user's keyring is never touched.
class TestKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void moduleLoadedByFirstOperationOnly();
    void writeReadRemove();
    void entryPerCamera();
    void unavailable_data();
    void unavailable();
    void moduleMissing();
    void silentService();
    void lockedKeyring();
    void entryLabelled();
    void passwordKeptOutOfCoreDumps();
    void sessionBusAddress_data();
    void sessionBusAddress();
    void noSessionBusStartsNone_data();
    void noSessionBusStartsNone();
    void programLinksNeitherKeychainNorDBus();
    void cleanupTestCase();

private:
    // Output lines of keyringprobe run with environment.
    QStringList Probe(const QStringList &arguments, const QProcessEnvironment &environment);
    // FEnvironment with HOME and the XDG folders in dir and a bus of its own there.
    QProcessEnvironment OwnBus(const QTemporaryDir &dir, std::unique_ptr<TPrivateBus> &bus);

    QTemporaryDir FDir;
    QProcessEnvironment FEnvironment;
    std::unique_ptr<TPrivateBus> FBus;
    std::unique_ptr<TSecretService> FSecrets;
};

void TestKeyring::initTestCase() {
    if (QStringLiteral(TELLVANE_DBUS_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_GNOME_KEYRING_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_DBUS_SEND).isEmpty())
        QSKIP("dbus-daemon, dbus-send or gnome-keyring-daemon missing");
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
    FBus = std::make_unique<TPrivateBus>(FDir.filePath(u"bus"_s));
    QVERIFY(!FBus->Address().isEmpty());
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, FBus->Address());

    // Unlocks (and so creates) the login keyring with a password of the test's own.
    FSecrets = std::make_unique<TSecretService>(FEnvironment);
    QVERIFY(FSecrets->Ready());
}

void TestKeyring::moduleLoadedByFirstOperationOnly() {
    TKeyring keyring;
    QVERIFY(!keyring.Available());
    QVERIFY(!ModuleLoaded());
    QSignalSpy read(&keyring, &TKeyring::ReadFinished);
    keyring.Read(kHost);
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    QVERIFY(ModuleLoaded());
    QCOMPARE(read.first().at(0).toString(), kHost);
    QCOMPARE(Finished(read).Outcome, TKeyringOutcome::Unavailable);
    QCOMPARE(keyring.Available(), false);
}

void TestKeyring::writeReadRemove() {
    QCOMPARE(Probe({u"write"_s, kHost, kPassword}, FEnvironment), QStringList{u"done"_s});
    // Another process: the entry is in the keyring, not in one program's memory.
    QCOMPARE(Probe({u"read"_s, kHost}, FEnvironment), QStringList{u"done "_s + kPassword});
    // The keyring file is encrypted.
    QCOMPARE(FilesHolding(FDir.path(), kPassword), QStringList());
    QCOMPARE(Probe({u"remove"_s, kHost}, FEnvironment), QStringList{u"done"_s});
    QCOMPARE(Probe({u"read"_s, kHost}, FEnvironment), QStringList{u"notfound"_s});
}

void TestKeyring::entryPerCamera() {
    QCOMPARE(Probe({u"write"_s, kHost, u"first"_s}, FEnvironment), QStringList{u"done"_s});
    QCOMPARE(Probe({u"write"_s, kOtherHost, u"second"_s}, FEnvironment), QStringList{u"done"_s});
    QCOMPARE(Probe({u"read"_s, kHost}, FEnvironment), QStringList{u"done first"_s});
    QCOMPARE(Probe({u"read"_s, kOtherHost}, FEnvironment), QStringList{u"done second"_s});
    QCOMPARE(Probe({u"remove"_s, kHost}, FEnvironment), QStringList{u"done"_s});
    QCOMPARE(Probe({u"read"_s, kOtherHost}, FEnvironment), QStringList{u"done second"_s});
    QCOMPARE(Probe({u"remove"_s, kOtherHost}, FEnvironment), QStringList{u"done"_s});
}

void TestKeyring::unavailable_data() {
    QTest::addColumn<QString>("activatableSecrets"); // empty: a bus with no Secret Service
    QTest::addColumn<bool>("sessionBus");
    QTest::newRow("no Secret Service on the bus") << QString() << true;
    QTest::newRow("no session bus") << QString() << false;
    // D-Bus activation of a service that never comes: only the timeout ends the wait.
    QTest::newRow("Secret Service that never answers") << u"/bin/sleep 60"_s << true;
}

void TestKeyring::unavailable() {
    QFETCH(QString, activatableSecrets);
    QFETCH(bool, sessionBus);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = FEnvironment;
    environment.insert(u"HOME"_s, dir.path());
    for (const QString &name : {u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s})
        environment.insert(name, dir.filePath(name));
    std::unique_ptr<TPrivateBus> bus;
    if (sessionBus) {
        bus = std::make_unique<TPrivateBus>(dir.filePath(u"bus"_s), activatableSecrets);
        QVERIFY(!bus->Address().isEmpty());
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus->Address());
    } else {
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                           u"unix:path="_s + dir.filePath(u"nowhere"_s));
    }
    const QString timeout = u"2000"_s;
    QCOMPARE(Probe({u"read"_s, kHost, {}, timeout}, environment), QStringList{u"unavailable"_s});
    // Written nowhere, read back from memory.
    QCOMPARE(Probe({u"runonly"_s, kHost, kPassword, timeout}, environment),
             (QStringList{u"unavailable"_s, u"done "_s + kPassword}));
    QCOMPARE(FilesHolding(dir.path(), kPassword), QStringList());
    QCOMPARE(FilesHolding(FDir.path(), kPassword), QStringList());
}

void TestKeyring::moduleMissing() {
    TPasswordStore store({FDir.filePath(u"none.so"_s)}, TKeyring::kDefaultTimeout);
    QSignalSpy written(&store, &TPasswordStore::WriteFinished);
    QSignalSpy read(&store, &TPasswordStore::ReadFinished);
    store.Read(kHost);
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 5000);
    const TKeyringResult missing = Finished(read);
    QCOMPARE(missing.Outcome, TKeyringOutcome::Unavailable);
    QVERIFY2(missing.Message.contains(u"none.so"_s), qPrintable(missing.Message));
    QCOMPARE(store.KeyringAvailable(), false);

    store.Write(kHost, kPassword, {});
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 5000);
    const TKeyringResult notWritten = Finished(written);
    QCOMPARE(notWritten.Outcome, TKeyringOutcome::Unavailable);
    QVERIFY(!notWritten.Message.contains(kPassword));
    store.Read(kHost);
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 5000);
    QCOMPARE(Finished(read).Password, kPassword);

    store.Remove(kHost);
    store.Read(kHost);
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 5000);
    QCOMPARE(Finished(read).Outcome, TKeyringOutcome::Unavailable);
}

void TestKeyring::silentService() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<TPrivateBus> bus;
    const QProcessEnvironment environment = OwnBus(dir, bus);
    TGroupProcess silent;
    silent.Process().setProcessEnvironment(environment);
    QVERIFY(silent.Start(QStringLiteral(TELLVANE_SILENT_SECRETS), {}, environment));
    QVERIFY(silent.Process().waitForReadyRead(10000));
    QCOMPARE(silent.Process().readLine().trimmed(), QByteArray("ready"));

    // Told within kAnswerWithin, long before the operation gives up.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(TELLVANE_KEYRING_PROBE), {u"read"_s, kHost, {}, u"8000"_s});
    QVERIFY(QTest::qWaitFor([&] { return probe.canReadLine(); }, 6000));
    const qint64 told = clock.elapsed();
    QCOMPARE(probe.readLine().trimmed(), QByteArray("unanswered"));
    // Qt's coarse timers may fire 5 % early.
    QVERIFY2(told >= TKeyring::kAnswerWithin.count() * 9 / 10 && told < 4000,
             qPrintable(QString::number(told)));
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.readAll().trimmed(), QByteArray("unavailable"));
    QVERIFY(clock.elapsed() >= 7000);
}

void TestKeyring::lockedKeyring() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<TPrivateBus> bus;
    const QProcessEnvironment environment = OwnBus(dir, bus);
    TSecretService secrets(environment);
    QVERIFY(secrets.Ready());
    QCOMPARE(Probe({u"write"_s, kHost, u"first"_s}, environment), QStringList{u"done"_s});
    // Locked through the Secret Service itself, as a screen lock does.
    QProcess lock;
    lock.setProcessEnvironment(environment);
    lock.start(QStringLiteral(TELLVANE_DBUS_SEND),
               {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s,
                u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.Lock"_s,
                u"array:objpath:/org/freedesktop/secrets/collection/login"_s});
    QVERIFY(lock.waitForFinished(10000) && lock.exitCode() == 0);

    // Neither "nothing stored" nor a write that seems to have worked.
    QCOMPARE(Probe({u"read"_s, kHost}, environment), QStringList{u"locked"_s});
    QCOMPARE(Probe({u"write"_s, kHost, u"second"_s}, environment), QStringList{u"locked"_s});
    QCOMPARE(Probe({u"runonly"_s, kHost, kPassword}, environment),
             (QStringList{u"locked"_s, u"done "_s + kPassword}));
    QCOMPARE(Probe({u"remove"_s, kHost}, environment), QStringList{u"locked"_s});
}

void TestKeyring::entryLabelled() {
    const QString label = KeyringLabel(u"Stage left"_s, kHost);
    QCOMPARE(label, u"Tellvane: Stage left (127.0.0.1:8080)"_s);
    QCOMPARE(Probe({u"write"_s, kHost, kPassword, {}, label}, FEnvironment),
             QStringList{u"done"_s});
    QCOMPARE(Probe({u"write"_s, kOtherHost, u"second"_s, {}, KeyringLabel(u"Desk"_s, kOtherHost)},
                   FEnvironment),
             QStringList{u"done"_s});
    // What a keyring manager shows, found by the attributes the entry always had.
    const auto dbus = [this](const QStringList &arguments) {
        QProcess send;
        send.setProcessEnvironment(FEnvironment);
        send.start(
            QStringLiteral(TELLVANE_DBUS_SEND),
            QStringList{u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s} +
                arguments);
        return send.waitForFinished(10000) ? QString::fromUtf8(send.readAllStandardOutput())
                                           : QString();
    };
    const QString found =
        dbus({u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.SearchItems"_s,
              u"dict:string:string:user,camera "_s + kHost + u",server,Tellvane"_s});
    const QRegularExpressionMatch item =
        QRegularExpression(u"object path \"([^\"]+)\""_s).match(found);
    QVERIFY2(item.hasMatch(), qPrintable(found));
    const QString shown = dbus({item.captured(1), u"org.freedesktop.DBus.Properties.Get"_s,
                                u"string:org.freedesktop.Secret.Item"_s, u"string:Label"_s});
    QVERIFY2(shown.contains(u'"' + label + u'"'), qPrintable(shown));
    QCOMPARE(Probe({u"read"_s, kHost}, FEnvironment), QStringList{u"done "_s + kPassword});
    QCOMPARE(Probe({u"remove"_s, kHost}, FEnvironment), QStringList{u"done"_s});
    QCOMPARE(Probe({u"remove"_s, kOtherHost}, FEnvironment), QStringList{u"done"_s});
}

// The probe's memory is read a piece at a time, and mappings larger than
// any heap of its own are left out.
constexpr qint64 kScanPiece = 4 * 1024 * 1024;
constexpr qint64 kLargestScannedMapping = 1024LL * 1024 * 1024;

void TestKeyring::passwordKeptOutOfCoreDumps() {
    const QString password = u"core-%1-\u0142\u00e4"_s.arg(QCoreApplication::applicationPid());
    QCOMPARE(Probe({u"write"_s, kHost, password}, FEnvironment), QStringList{u"done"_s});
    QProcess probe;
    probe.setProcessEnvironment(FEnvironment);
    probe.start(QStringLiteral(TELLVANE_KEYRING_PROBE), {u"readheld"_s, kHost});
    QVERIFY(QTest::qWaitFor(
        [&] {
            probe.waitForReadyRead(100);
            return probe.peek(1000).count('\n') >= 2;
        },
        15000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("found"));
    // No core file, no other process of the user's reading its memory.
    QCOMPARE(probe.readLine().trimmed(), QByteArray("dumpable 0"));
    // Nothing of it is left once it was handed over and let go of: all its
    // memory, as a core file would hold it (readable here as root only).
    QFile maps(u"/proc/%1/maps"_s.arg(probe.processId()));
    QFile memory(u"/proc/%1/mem"_s.arg(probe.processId()));
    if (maps.open(QIODevice::ReadOnly) &&
        memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QByteArray utf8 = password.toUtf8();
        const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()),
                               password.size() * 2);
        int copies = 0;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 2 || !fields[1].startsWith('r'))
                continue;
            const QList<QByteArray> range = fields[0].split('-');
            const qint64 from = range.value(0).toLongLong(nullptr, 16);
            const qint64 to = range.value(1).toLongLong(nullptr, 16);
            // A sanitizer's shadow is terabytes of reserved zeroes, no heap.
            if (to - from > kLargestScannedMapping)
                continue;
            // In pieces that overlap by less than a copy, so none is split unseen.
            const qint64 overlap = utf16.size() - 1;
            for (qint64 at = from; at < to; at += kScanPiece - overlap) {
                if (!memory.seek(at))
                    break;
                const QByteArray piece = memory.read(qMin(kScanPiece, to - at));
                copies += int(piece.count(utf8) + piece.count(utf16));
                if (at + kScanPiece >= to)
                    break;
            }
        }
        // Reported, not asserted: a buffer a library freed may still hold a
        // copy until the allocator gives it out again, which is not ours to
        // time (seen once in a few runs, and always under AddressSanitizer's
        // quarantine). What keeps it out of a core file is the flag above.
        qInfo("copies in memory, freed ones included: %d", copies);
    }
    probe.closeWriteChannel();
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(Probe({u"remove"_s, kHost}, FEnvironment), QStringList{u"done"_s});
}

void TestKeyring::sessionBusAddress_data() {
    QTest::addColumn<std::optional<QByteArray>>("given");
    QTest::addColumn<std::optional<QString>>("userBus");
    QTest::addColumn<QByteArray>("address");
    const std::optional<QString> userBus = u"/run/user/1000/bus"_s;
    QTest::newRow("given") << std::optional(QByteArray("unix:path=/tmp/b")) << userBus
                           << QByteArray("unix:path=/tmp/b");
    QTest::newRow("autolaunch asked for") << std::optional(QByteArray("autolaunch:"))
                                          << std::optional<QString>() << QByteArray("autolaunch:");
    QTest::newRow("the user's bus")
        << std::optional<QByteArray>() << userBus << QByteArray("unix:path=/run/user/1000/bus");
    QTest::newRow("empty is none")
        << std::optional(QByteArray()) << userBus << QByteArray("unix:path=/run/user/1000/bus");
    QTest::newRow("escaped") << std::optional<QByteArray>()
                             << std::optional(u"/tmp/a b,c=d;\u00e9/bus"_s)
                             << QByteArray("unix:path=/tmp/a%20b%2cc%3dd%3b%c3%a9/bus");
    QTest::newRow("no bus at all")
        << std::optional<QByteArray>() << std::optional<QString>() << QByteArray("disabled:");
}

void TestKeyring::sessionBusAddress() {
    QFETCH(std::optional<QByteArray>, given);
    QFETCH(std::optional<QString>, userBus);
    QFETCH(QByteArray, address);
    QCOMPARE(SessionBusAddress(given, userBus), address);
}

void TestKeyring::noSessionBusStartsNone_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<bool>("accessibility"); // Qt's bridge to screen readers, a D-Bus user
    QTest::newRow("with a user name") << QByteArray("[camera.login]\nuser=operator\n") << false;
    QTest::newRow("without one, accessible") << QByteArray() << true;
}

// The program on a display of its own without a session bus: neither its
// keyring nor Qt's own D-Bus users start one that outlives it.
void TestKeyring::noSessionBusStartsNone() {
    QFETCH(QByteArray, login);
    QFETCH(bool, accessibility);
    // Nothing listens there, and one camera is asked nothing before it is driven.
    const QByteArray config = "[camera]\nhost=127.0.0.1:9\n" + login;
    if (QStringLiteral(TELLVANE_XVFB).isEmpty())
        QSKIP("Xvfb missing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TGroupProcess display;
    QVERIFY(display.Start(QStringLiteral(TELLVANE_XVFB),
                          {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s},
                          QProcessEnvironment::systemEnvironment()));
    QVERIFY(QTest::qWaitFor([&] { return display.Process().canReadLine(); }, 10000));
    const QString number = QString::fromUtf8(display.Process().readLine()).trimmed();

    const QString runtime = dir.filePath(u"runtime"_s);
    const QString configDir = dir.filePath(u"home/.config/Tellvane"_s);
    QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(configDir));
    QFile ini(configDir + u"/config.ini"_s);
    QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(config) == config.size());
    ini.close();
    const QByteArray mark =
        "TELLVANE_TEST_MARK=" + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
        QTest::currentDataTag();
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, dir.filePath(u"home"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.insert(u"DISPLAY"_s, u':' + number);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    if (accessibility)
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    environment.insert(QString::fromLatin1(mark.split('=').first()),
                       QString::fromLatin1(mark.split('=').last()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TELLVANE_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted(10000));
    // Up, and past the keyring's first question.
    QTest::qWait(4000);
    program.terminate();
    QVERIFY(program.waitForFinished(20000));

    // Whatever it started carries its environment.
    QStringList left;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile environ(u"/proc/"_s + pid + u"/environ"_s);
        if (pid.toInt() > 0 && environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains(mark)) {
            left << pid;
            ::kill(pid.toInt(), SIGKILL);
        }
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

void TestKeyring::programLinksNeitherKeychainNorDBus() {
    QProcess readelf;
    readelf.start(u"readelf"_s, {u"--dynamic"_s, QStringLiteral(TELLVANE_KEYRING_PROBE)});
    QVERIFY(readelf.waitForFinished(10000));
    const QByteArray dynamic = readelf.readAllStandardOutput();
    QVERIFY2(dynamic.contains("(NEEDED)") && dynamic.contains("libQt6Core"), dynamic.constData());
    QVERIFY2(!dynamic.contains("keychain"), dynamic.constData());
    QVERIFY2(!dynamic.contains("libQt6DBus"), dynamic.constData());
}

void TestKeyring::cleanupTestCase() {}

QStringList TestKeyring::Probe(const QStringList &arguments,
                               const QProcessEnvironment &environment) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TELLVANE_KEYRING_PROBE), arguments);
    if (!probe.waitForFinished(15000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return {u"no answer"_s};
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QProcessEnvironment TestKeyring::OwnBus(const QTemporaryDir &dir,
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

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
