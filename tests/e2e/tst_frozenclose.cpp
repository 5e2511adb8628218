// The program itself, closed while the selected camera hangs: the stop of a
// held keypad key still reaches that camera, and the program still ends in
// time. Two simulator processes, the second frozen (it accepts connections
// and never answers) and woken only after the program has gone. The test
// runs its own Xvfb and types on it; without one it is skipped.

#include "testclient.h"
#include "x11testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const int FirstDisplay = 20;
const int LastDisplay = 39;
const int StartMs = 30000;             // a ThreadSanitizer build starts slowly
const xcb_keysym_t KeypadSix = 0xffb6; // XK_KP_6
// The close's one bound, and what ending a process takes beyond it.
const qint64 CloseBoundMs = 5000;
const qint64 ProcessEndMs = 1000;

// The simulator executable, headless on an ephemeral port.
class TSimulator {
public:
    TSimulator()
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   {u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s})
        , FPort(FProcess.waitListening()) {}
    ~TSimulator() { Continue(); }

    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(FPort); }
    bool Listening() const { return FPort != 0; }
    QJsonObject State() const { return camsim::test::simState(FPort); }
    bool Moving() const { return State().value(u"moving"_s).toBool(); }
    QString LastCommand() const { return State().value(u"lastCommand"_s).toString(); }
    // It accepts connections and never answers, until Continue.
    void Freeze() { ::kill(pid_t(FProcess.process().processId()), SIGSTOP); }
    void Continue() { ::kill(pid_t(FProcess.process().processId()), SIGCONT); }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

// True once the condition holds, polling; false after the limit.
template <typename Condition> bool Within(int limitMs, Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

// At rest, and staying so: nothing after its stop moved it again.
bool EndsStopped(const TSimulator &simulator) {
    if (!Within(5000, [&] { return !simulator.State().isEmpty() && !simulator.Moving(); }))
        return false;
    const double pan = simulator.State().value(u"pan"_s).toDouble();
    QTest::qWait(500);
    return !simulator.Moving() && simulator.State().value(u"pan"_s).toDouble() == pan;
}

// The one mapped top-level window that carries WM_CLASS; no window manager reparents it.
xcb_window_t ShownWindow(xcb_connection_t *connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const TReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const TReply<xcb_get_property_reply_t> wmClass(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, false, children[i],
                                                    XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                                   nullptr),
            &std::free);
        if (wmClass && xcb_get_property_value_length(wmClass.get()) > 0)
            return children[i];
    }
    return XCB_WINDOW_NONE;
}

} // namespace

class TestFrozenClose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopOfAHeldKeyReachesTheFrozenCamera();

private:
    void Key(uint8_t type);

    std::unique_ptr<TXvfb> FServer;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> FConnection{nullptr,
                                                                             &xcb_disconnect};
    xcb_keycode_t FKey = 0;
};

void TestFrozenClose::initTestCase() {
    FServer = std::make_unique<TXvfb>(FirstDisplay, LastDisplay);
    if (FServer->Display().isEmpty())
        QSKIP("no Xvfb could be started on displays :20 to :39");
    FConnection.reset(xcb_connect(qPrintable(FServer->Display()), nullptr));
    QVERIFY(!xcb_connection_has_error(FConnection.get()));
    FKey = KeycodeOf(FConnection.get(), KeypadSix);
    QVERIFY(FKey != 0);
}

void TestFrozenClose::cleanupTestCase() {
    FConnection.reset();
    FServer.reset();
}

// As another client (xdotool) would type it.
void TestFrozenClose::Key(uint8_t type) {
    xcb_test_fake_input(FConnection.get(), type, FKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(FConnection.get());
}

void TestFrozenClose::stopOfAHeldKeyReachesTheFrozenCamera() {
    TSimulator first;
    TSimulator second;
    QVERIFY(first.Listening() && second.Listening());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(u"config/Tellvane"_s));
    QFile config(home.path() + u"/config/Tellvane/config.ini"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[camera]\nhost=" + first.Host() +
                 "\n[camera2]\nname=Pulpit\nhost=" + second.Host() +
                 "\n[cameras]\nselected=2\n[controller]\nenabled=0\n" + "[ui]\nlanguage=en\n");
    config.close();

    QProcess tellvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"DISPLAY"_s, FServer->Display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/cache"_s);
    // Qt's X connection reads events on a thread of its own, in an
    // uninstrumented library.
    environment.insert(u"TSAN_OPTIONS"_s, environment.value(u"TSAN_OPTIONS"_s) +
                                              u" ignore_noninstrumented_modules=1"_s);
    tellvane.setProcessEnvironment(environment);
    tellvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tellvane.start(QStringLiteral(TELLVANE_PATH), QStringList());
    QVERIFY(tellvane.waitForStarted());
    const auto ended = qScopeGuard([&] {
        tellvane.kill();
        tellvane.waitForFinished(5000);
    });

    xcb_window_t window = XCB_WINDOW_NONE;
    QVERIFY2(Within(StartMs, [&] { return (window = ShownWindow(FConnection.get())); }),
             "Tellvane showed no window");
    // No window manager hands out the focus: the test does.
    xcb_set_input_focus(FConnection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(FConnection.get());

    // Awake, the selected camera turns while the key is held and stops at its release.
    QVERIFY(Within(StartMs, [&] {
        Key(XCB_KEY_PRESS);
        if (Within(500, [&] { return second.Moving(); }))
            return true;
        Key(XCB_KEY_RELEASE);
        return false;
    }));
    Key(XCB_KEY_RELEASE);
    QVERIFY(EndsStopped(second));
    QVERIFY2(second.LastCommand().startsWith(u"ptzstop"_s), qPrintable(second.LastCommand()));
    QCOMPARE(first.LastCommand(), QString());

    // Frozen: the move hangs, its stop waits behind it, and the close comes.
    second.Freeze();
    Key(XCB_KEY_PRESS);
    QTest::qWait(1000);
    Key(XCB_KEY_RELEASE);
    QTest::qWait(500);
    QElapsedTimer closing;
    closing.start();
    QCOMPARE(::kill(pid_t(tellvane.processId()), SIGTERM), 0);
    QVERIFY(tellvane.waitForFinished(int(CloseBoundMs + 10000)));
    const qint64 tookMs = closing.elapsed();
    qInfo("Tellvane ended %lld ms after SIGTERM", tookMs);
    QCOMPARE(tellvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellvane.exitCode(), 0);
    QVERIFY2(tookMs < CloseBoundMs + ProcessEndMs, qPrintable(QString::number(tookMs)));

    // Woken after the program has gone, the camera serves the move, then the stop.
    second.Continue();
    QVERIFY(EndsStopped(second));
    QVERIFY2(second.LastCommand().startsWith(u"ptzstop"_s), qPrintable(second.LastCommand()));
    QCOMPARE(first.LastCommand(), QString());
}

QTEST_GUILESS_MAIN(TestFrozenClose)
#include "tst_frozenclose.moc"
