#include "privatebus.h"

#include "keyring.h"
#include "passwordstore.h"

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
    void programLinksNeitherKeychainNorDBus();
    void cleanupTestCase();

private:
    // Output lines of keyringprobe run with environment.
    QStringList Probe(const QStringList &arguments, const QProcessEnvironment &environment);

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

    store.Write(kHost, kPassword);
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

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
