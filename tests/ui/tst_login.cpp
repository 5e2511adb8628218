// The camera login through the window: the settings take a user name and a
// password, the camera gets them, the keyring keeps the password and nothing
// of it lands in a file.

#include "formSettings.h"
#include "keyring.h"
#include "padbutton.h"
#include "picturestream.h"
#include "privatebus.h"
#include "testclient.h"
#include "uitestsupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set only in the child that runs against a Secret Service of the test's own.
constexpr char kSessionBus[] = "TELLVANE_TEST_SESSION_BUS";
const QString kUser = u"operator"_s;

// Not ASCII, and unlike anything else that is written.
QString Password(const char *word) {
    return u"%1-\u0142\u00e4-%2"_s.arg(QLatin1StringView(word))
        .arg(QCoreApplication::applicationPid());
}

bool ModuleLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("libtellvane_keyring_secrets") || mapped.contains("libqt6keychain");
}

template <typename T> T *Child(QWidget *dialog, const QString &name) {
    T *control = dialog->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

void Retype(QLineEdit *field, const QString &text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // Key by key with its text: keyClicks knows ASCII only.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Clicks the settings button and runs the action on the dialog once it is up.
bool OpenSettings(TMainFormHarness &h, const std::function<void(TFormSettings *)> &action) {
    bool ran = false;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        ran = true;
        action(dialog);
    });
    QTest::mouseClick(h.Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    return ran;
}

// Types the login and closes the dialog with OK once it has told about the
// keyring; false when it did not tell in time.
bool EnterLogin(TMainFormHarness &h, const QString &user, const QString &password,
                bool keyringExpected) {
    bool told = false;
    const bool ran = OpenSettings(h, [&](TFormSettings *dialog) {
        Retype(Child<QLineEdit>(dialog, u"edCameraUser"_s), user);
        Retype(Child<QLineEdit>(dialog, u"edCameraPassword"_s), password);
        auto *missing = Child<QLabel>(dialog, u"lblKeyring"_s);
        if (keyringExpected) {
            // Asked, and the line stays hidden once the keyring answered.
            told = QTest::qWaitFor([] { return ModuleLoaded(); }, 10000);
            QTest::qWait(500);
            told = told && !missing->isVisible();
        } else {
            told = QTest::qWaitFor([&] { return missing->isVisible(); }, 10000);
        }
        QTest::mouseClick(Child<QPushButton>(dialog, u"btnOk"_s), Qt::LeftButton);
    });
    return ran && told;
}

// A press and release on the pad: two commands.
void PressUp(TMainFormHarness &h) {
    auto *up = h.Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
}

QList<TFakeRequest> Commands(const TFakeCamera &camera) {
    QList<TFakeRequest> commands;
    for (const TFakeRequest &request : camera.requests())
        if (request.target().startsWith(CommandPrefix.toLatin1()))
            commands.append(request);
    return commands;
}

// The simulator executable, headless on an ephemeral port, guarded by a login.
class TSimulator {
public:
    explicit TSimulator(const QString &password)
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   {u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s, u"--user"_s, kUser,
                    u"--password"_s, password, u"--auth"_s, u"digest"_s})
        , FPort(FProcess.waitListening()) {}

    QString Host() const { return u"127.0.0.1:"_s + QString::number(FPort); }
    bool Listening() const { return FPort != 0; }
    QJsonObject State() const { return camsim::test::simState(FPort); }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

// Records the login of every Open; shows nothing.
struct TLoginLog {
    QList<QStringList> Opened; // user and password
};

class TLoginStream : public TPictureStream {
public:
    explicit TLoginStream(TLoginLog &log)
        : FLog(log) {}
    void Open(const QString &, const QString &user, const QString &password) override {
        FLog.Opened.append({user, password});
    }
    void Close() override {}
    void SetTargetSize(const QSize &) override {}
    QImage TakeFrame() override { return {}; }
    TPictureState State() const override { return {}; }

private:
    TLoginLog &FLog;
};

// The keyring's answer for host, asked directly.
TKeyringResult ReadKeyring(const QString &host) {
    TKeyring keyring;
    QSignalSpy read(&keyring, &TKeyring::ReadFinished);
    keyring.Read(host);
    if (!read.wait(15000))
        return {};
    return read.first().at(1).value<TKeyringResult>();
}

TKeyringOutcome WriteKeyring(const QString &host, const QString &password) {
    TKeyring keyring;
    QSignalSpy written(&keyring, &TKeyring::WriteFinished);
    keyring.Write(host, password, {});
    if (!written.wait(15000))
        return TKeyringOutcome::Unavailable;
    return written.first().at(1).value<TKeyringResult>().Outcome;
}

} // namespace

Q_DECLARE_METATYPE(TFakeLogin::TScheme)

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // First: a module once loaded stays for the rest of the run.
    void noUserLoadsNoKeyring();
    void userLoadsKeyringAfterFirstFrame();
    void withoutKeyringTheCameraGetsTheLogin_data();
    void withoutKeyringTheCameraGetsTheLogin();
    void wrongPasswordRefused_data();
    void wrongPasswordRefused();
    void refusalClearedOnceTheLoginIsTaken();
    void unsupportedLoginIsNotSent();
    void keyringKeepsThePassword_data();
    void keyringKeepsThePassword();
    void keyringKeepsThePasswordForTheNextWindow();
    void pictureOpensWithTheStoredPassword();
    void silentKeyringIsToldAndRefused();

private:
    std::unique_ptr<TMainFormHarness> H;
};

void TestLogin::init() {
    H = std::make_unique<TMainFormHarness>();
}

void TestLogin::cleanup() {
    H->Form.reset();
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestLogin::noUserLoadsNoKeyring() {
    QVERIFY(!ModuleLoaded());
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    PressUp(*H);
    QVERIFY(H->WaitForTargets(2));
    // The dialog without a user name, confirmed, asks no keyring either.
    QVERIFY(OpenSettings(*H, [](TFormSettings *dialog) {
        QVERIFY(!Child<QLabel>(dialog, u"lblKeyring"_s)->isVisible());
        QTest::mouseClick(Child<QPushButton>(dialog, u"btnOk"_s), Qt::LeftButton);
    }));
    QTest::qWait(300);
    QVERIFY(!ModuleLoaded());
}

void TestLogin::userLoadsKeyringAfterFirstFrame() {
    QVERIFY(H->WriteConfig("[camera.login]\nuser=" + kUser.toUtf8() + "\n"));
    H->Form = std::make_unique<TMainForm>();
    QVERIFY(!ModuleLoaded());
    H->Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(H->Form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(ModuleLoaded(), 10000);
}

void TestLogin::withoutKeyringTheCameraGetsTheLogin_data() {
    QTest::addColumn<TFakeLogin::TScheme>("scheme");
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("Digest") << TFakeLogin::DigestMd5 << QByteArray("Digest ");
    QTest::newRow("Basic") << TFakeLogin::Basic << QByteArray("Basic ");
}

void TestLogin::withoutKeyringTheCameraGetsTheLogin() {
    QFETCH(TFakeLogin::TScheme, scheme);
    QFETCH(QByteArray, authorization);
    const QString password = Password("right");
    TFakeLogin login;
    login.Scheme = scheme;
    login.User = kUser.toUtf8();
    login.Password = password.toUtf8();
    H->Camera.requireLogin(login);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(EnterLogin(*H, kUser, password, false));

    PressUp(*H);
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(), u"Camera answering"_s,
                              5000);
    QTRY_VERIFY_WITH_TIMEOUT(Commands(H->Camera).size() >= 2, 5000);
    // The commands went with the login that the camera took.
    const QList<TFakeRequest> commands = Commands(H->Camera);
    QVERIFY(commands.last().header("Authorization").startsWith(authorization));
    QTest::qWait(1200);
    const QString status = H->Control<QStatusBar>(u"sbStatus"_s)->currentMessage();
    QVERIFY2(!status.contains(u"401"_s), qPrintable(status));

    const QByteArray ini = ReadFile(H->Home.ConfigFile());
    QVERIFY2(ini.contains(QByteArray("[camera.login]\nuser=" + kUser.toUtf8() + "\n")),
             ini.constData());
    H->Form.reset();
    // Not in config.ini, not anywhere else this run wrote (HOME and the
    // temporary folder are the test's own).
    QCOMPARE(FilesHolding(QDir::tempPath(), password), QStringList());
}

void TestLogin::wrongPasswordRefused_data() {
    withoutKeyringTheCameraGetsTheLogin_data();
}

void TestLogin::wrongPasswordRefused() {
    QFETCH(TFakeLogin::TScheme, scheme);
    TFakeLogin login;
    login.Scheme = scheme;
    login.User = kUser.toUtf8();
    login.Password = Password("right").toUtf8();
    H->Camera.requireLogin(login);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(EnterLogin(*H, kUser, Password("wrong"), false));

    PressUp(*H);
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(),
                              u"Camera refuses the user name or password"_s, 5000);
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        status->currentMessage().endsWith(u" Unexpected response status code: 401"_s), 5000);
}

void TestLogin::refusalClearedOnceTheLoginIsTaken() {
    TFakeLogin login;
    login.Scheme = TFakeLogin::DigestMd5;
    login.User = kUser.toUtf8();
    login.Password = Password("right").toUtf8();
    H->Camera.requireLogin(login);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(EnterLogin(*H, kUser, Password("wrong"), false));
    PressUp(*H);
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        status->currentMessage().endsWith(u" Unexpected response status code: 401"_s), 5000);

    QVERIFY(EnterLogin(*H, kUser, Password("right"), false));
    PressUp(*H);
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(), u"Camera answering"_s,
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), QString(), 2000);
    QTest::qWait(1200);
    QCOMPARE(status->currentMessage(), QString());
    QCOMPARE(status->toolTip(), QString());
}

void TestLogin::unsupportedLoginIsNotSent() {
    TFakeLogin login;
    login.Scheme = TFakeLogin::Basic;
    login.User = kUser.toUtf8();
    login.Password = Password("right").toUtf8();
    login.Others = {"Digest realm=\"fake camera\", qop=\"auth\", algorithm=SHA-512-256, "
                    "nonce=\"n1\""};
    H->Camera.requireLogin(login);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(EnterLogin(*H, kUser, Password("right"), false));

    PressUp(*H);
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(),
                              u"Camera asks for an unsupported login"_s, 5000);
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        status->currentMessage().contains(u" Camera asks for an unsupported login: "_s), 5000);
    // The camera offered Digest: Basic, readable on the way, never went.
    for (const TFakeRequest &request : H->Camera.requests())
        QCOMPARE(request.header("Authorization"), QByteArray());
}

void TestLogin::keyringKeepsThePassword_data() {
    QTest::addColumn<QString>("function"); // the test function the child runs
    QTest::addColumn<bool>("silent");      // a Secret Service that never answers
    QTest::newRow("for the next window") << u"keyringKeepsThePasswordForTheNextWindow"_s << false;
    QTest::newRow("for the picture at start") << u"pictureOpensWithTheStoredPassword"_s << false;
    QTest::newRow("silent keyring") << u"silentKeyringIsToldAndRefused"_s << true;
}

void TestLogin::keyringKeepsThePassword() {
    QFETCH(QString, function);
    QFETCH(bool, silent);
    if (qEnvironmentVariableIsSet(kSessionBus))
        QSKIP("the child runs the windows only");
    if (QStringLiteral(TELLVANE_DBUS_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_GNOME_KEYRING_DAEMON).isEmpty() ||
        QStringLiteral(TELLVANE_DBUS_SEND).isEmpty())
        QSKIP("dbus-daemon, dbus-send or gnome-keyring-daemon missing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TPrivateBus bus(dir.filePath(u"bus"_s));
    QVERIFY(!bus.Address().isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.Address());
    std::unique_ptr<TSecretService> secrets;
    TGroupProcess silentSecrets;
    if (silent) {
        QVERIFY(silentSecrets.Start(QStringLiteral(TELLVANE_SILENT_SECRETS), {}, environment));
        QVERIFY(silentSecrets.Process().waitForReadyRead(10000));
    } else {
        secrets = std::make_unique<TSecretService>(environment);
        QVERIFY(secrets->Ready());
    }
    // GLib ends a process whose session bus goes away: the windows run in a
    // child that is over before this one stops the bus.
    environment.insert(QString::fromLatin1(kSessionBus), bus.Address());
    TGroupProcess child;
    child.Process().setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY(child.Start(QCoreApplication::applicationFilePath(), {function}, environment));
    const bool finished = child.Process().waitForFinished(120000);
    const QByteArray output = child.Process().readAll();
    QVERIFY2(finished, output.constData());
    QVERIFY2(child.Process().exitStatus() == QProcess::NormalExit &&
                 child.Process().exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains(QByteArray("PASS   : TestLogin::" + function.toLatin1() + "()")),
             output.constData());
}

void TestLogin::keyringKeepsThePasswordForTheNextWindow() {
    if (!qEnvironmentVariableIsSet(kSessionBus))
        QSKIP("run by keyringKeepsThePassword, on a Secret Service of its own");
    const QString password = Password("kept");
    TSimulator simulator(password);
    QVERIFY(simulator.Listening());
    QVERIFY(QDir().mkpath(H->Home.ConfigDir()));
    QVERIFY(WriteFile(H->Home.ConfigFile(),
                      "[camera]\nhost=" + simulator.Host().toUtf8() + "\n[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(EnterLogin(*H, kUser, password, true));
    QTRY_COMPARE_WITH_TIMEOUT(ReadKeyring(simulator.Host()).Password, password, 15000);
    H->Form.reset();

    // A new window finds it there and shows it, masked, in the dialog.
    QVERIFY(H->Start());
    QString shown;
    for (int i = 0; i < 50 && shown != password; ++i) {
        QTest::qWait(100);
        QVERIFY(OpenSettings(*H, [&](TFormSettings *dialog) {
            auto *field = Child<QLineEdit>(dialog, u"edCameraPassword"_s);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            shown = field->text();
        }));
    }
    QCOMPARE(shown, password);
    PressUp(*H);
    QTRY_VERIFY_WITH_TIMEOUT(
        simulator.State().value(u"lastCommand"_s).toString().startsWith(u"ptzstop"_s), 5000);
    const QJsonObject before = simulator.State();
    for (int i = 0; i < 3; ++i)
        PressUp(*H);
    QTRY_VERIFY_WITH_TIMEOUT(simulator.State().value(u"requests"_s).toInt() >=
                                 before.value(u"requests"_s).toInt() + 6,
                             5000);
    // A command that cost a second request would have drawn a 401 first.
    QCOMPARE(simulator.State().value(u"unauthorized"_s).toInt(),
             before.value(u"unauthorized"_s).toInt());

    // Without a user name the entry goes.
    QVERIFY(OpenSettings(*H, [](TFormSettings *dialog) {
        Retype(Child<QLineEdit>(dialog, u"edCameraUser"_s), QString());
        QTest::mouseClick(Child<QPushButton>(dialog, u"btnOk"_s), Qt::LeftButton);
    }));
    QTRY_COMPARE_WITH_TIMEOUT(ReadKeyring(simulator.Host()).Outcome, TKeyringOutcome::NotFound,
                              15000);
}

void TestLogin::pictureOpensWithTheStoredPassword() {
    if (!qEnvironmentVariableIsSet(kSessionBus))
        QSKIP("run by keyringKeepsThePassword, on a Secret Service of its own");
    const QString password = Password("picture");
    QCOMPARE(WriteKeyring(H->Camera.host(), password), TKeyringOutcome::Done);
    QVERIFY(H->WriteConfig("[camera.login]\nuser=" + kUser.toUtf8() +
                           "\n[preview]\nshown=1\n[ui]\nlanguage=en\n"));
    TLoginLog log;
    H->Pictures = [&log](TPictureNotify, QString *) {
        return std::make_unique<TLoginStream>(log);
    };
    QVERIFY(H->Start());
    // Opened once, with the login from the keyring: not first without it.
    QTRY_VERIFY_WITH_TIMEOUT(!log.Opened.isEmpty(), 10000);
    QTest::qWait(300);
    QCOMPARE(log.Opened, (QList<QStringList>{{kUser, password}}));
}

void TestLogin::silentKeyringIsToldAndRefused() {
    if (!qEnvironmentVariableIsSet(kSessionBus))
        QSKIP("run by keyringKeepsThePassword, on a Secret Service that never answers");
    TFakeLogin login;
    login.Scheme = TFakeLogin::DigestMd5;
    login.User = kUser.toUtf8();
    login.Password = Password("right").toUtf8();
    H->Camera.requireLogin(login);
    QVERIFY(H->WriteConfig("[camera.login]\nuser=" + kUser.toUtf8() +
                           "\n[preview]\nshown=1\n[ui]\nlanguage=en\n"));
    TLoginLog log;
    H->Pictures = [&log](TPictureNotify, QString *) {
        return std::make_unique<TLoginStream>(log);
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(H->Start());
    PressUp(*H);
    // Told in the status bar within the keyring's answer time and the status
    // bar's next look, once; the picture opens without the password.
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), u"The keyring does not answer"_s, 5000);
    QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log.Opened, (QList<QStringList>{{kUser, QString()}}));
    // The camera refused the login it got: amber, not green beside a 401.
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(),
                              u"Camera refuses the user name or password"_s, 5000);
    // Held a while, then the camera's own lines again: said once, not again.
    QTest::qWait(1000);
    QCOMPARE(status->currentMessage(), u"The keyring does not answer"_s);
    QTest::qWait(4000);
    for (int i = 0; i < 3; ++i)
        PressUp(*H);
    QTRY_VERIFY_WITH_TIMEOUT(status->currentMessage().endsWith(u"status code: 401"_s), 5000);
    QTest::qWait(1500);
    QCOMPARE(H->Control<QLabel>(u"lblLink"_s)->text(),
             u"Camera refuses the user name or password"_s);
    QVERIFY2(!status->currentMessage().contains(u"keyring"_s),
             qPrintable(status->currentMessage()));
}

int main(int argc, char **argv) {
    // HOME, the XDG folders and the temporary folder in a folder of the
    // test's own, so that every file the run writes can be searched.
    std::unique_ptr<QTemporaryDir> root;
    if (const QByteArray bus = qgetenv(kSessionBus); !bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    } else {
        root = std::make_unique<QTemporaryDir>();
        if (!root->isValid())
            return 1;
        const QString home = root->filePath(u"home"_s);
        const QString temp = root->filePath(u"tmp"_s);
        const QString runtime = root->filePath(u"runtime"_s);
        if (!QDir().mkpath(home) || !QDir().mkpath(temp) || !QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return 1;
        const std::pair<const char *, QString> folders[] = {
            {"HOME", home},
            {"XDG_DATA_HOME", home + u"/.local/share"_s},
            {"XDG_CACHE_HOME", home + u"/.cache"_s},
            {"XDG_RUNTIME_DIR", runtime},
            {"TMPDIR", temp}};
        for (const auto &[name, value] : folders)
            qputenv(name, value.toUtf8());
        // No keyring service: a bus address where nothing listens.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root->filePath(u"nowhere"_s).toUtf8());
    }
    QApplication app(argc, argv);
    TestLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login.moc"
