// A keypad key held on a real X server with auto-repeat on: one move, one stop.
// The test runs its own Xvfb; without one it is skipped.

#include "formMain.h"
#include "uitestsupport.h"
#include "x11testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Cmd = CommandPrefix;
const int FirstDisplay = 60;
const int LastDisplay = 99;
const xcb_keysym_t KeypadEight = 0xffb8; // XK_KP_8
const xcb_keysym_t NumLock = 0xff7f;     // XK_Num_Lock

// The server started for this run and its display name; empty without one.
QProcess *Server = nullptr;
QString DisplayName;

bool DisplayInUse(int number) {
    return QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)) ||
           QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number));
}

// Xvfb on the first free display from FirstDisplay up, repeating keys after
// 100 ms every 20 ms, so a held key repeats well within the hold.
void StartServer() {
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        return;
    for (int number = FirstDisplay; number <= LastDisplay; ++number) {
        if (DisplayInUse(number))
            continue;
        auto server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start(xvfb,
                      {u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s, u"-ardelay"_s, u"100"_s,
                       u"-arinterval"_s, u"20"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s});
        if (!server->waitForStarted(2000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (server->state() == QProcess::Running && waited.elapsed() < 5000 &&
               !QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)))
            server->waitForFinished(20);
        if (server->state() == QProcess::Running &&
            QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number))) {
            Server = server.release();
            DisplayName = u":%1"_s.arg(number);
            return;
        }
        server->kill();
        server->waitForFinished(2000);
    }
}

void StopServer() {
    if (!Server)
        return;
    Server->terminate();
    if (!Server->waitForFinished(3000)) {
        Server->kill();
        Server->waitForFinished(3000);
    }
    delete Server;
    Server = nullptr;
}

} // namespace

// The xcb platform's D-Bus connection is never freed by the library itself.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

class TestX11Repeat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heldKeypadKeyMovesAndStopsOnce();
};

void TestX11Repeat::initTestCase() {
    if (DisplayName.isEmpty())
        QSKIP("no Xvfb could be started on displays :60 to :99");
}

void TestX11Repeat::heldKeypadKeyMovesAndStopsOnce() {
    TMainFormHarness h;
    QVERIFY(h.WriteConfig());
    QVERIFY(h.Start());
    h.Form->findChild<QWidget *>(u"chkFast"_s)->setFocus();

    // A connection of its own, as another client (xdotool) would press the key.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(qPrintable(DisplayName), nullptr), &xcb_disconnect);
    QVERIFY(!xcb_connection_has_error(connection.get()));
    const xcb_keycode_t key = KeycodeOf(connection.get(), KeypadEight);
    QVERIFY(key != 0);
    const uint32_t repeatOn = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(connection.get(), XCB_KB_AUTO_REPEAT_MODE, &repeatOn);

    const xcb_keycode_t numLock = KeycodeOf(connection.get(), NumLock);
    QVERIFY(numLock != 0);
    const auto fake = [&](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection.get(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    const auto toggleNumLock = [&] {
        fake(XCB_KEY_PRESS, numLock);
        fake(XCB_KEY_RELEASE, numLock);
    };
    // As xdotool types keypad 8: NumLock on around the press and the release.
    toggleNumLock();
    fake(XCB_KEY_PRESS, key);
    toggleNumLock();
    xcb_flush(connection.get());
    QTest::qWait(600);
    toggleNumLock();
    fake(XCB_KEY_RELEASE, key);
    toggleNumLock();
    xcb_flush(connection.get());

    // The events from the server come through this thread's event loop.
    QVERIFY(QTest::qWaitFor([&] { return h.Targets().size() >= 2; }, 5000));
    QTest::qWait(300);
    QCOMPARE(h.Targets(), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
}

int main(int argc, char **argv) {
    StartServer();
    if (DisplayName.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", DisplayName.toLocal8Bit());
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestX11Repeat test;
        result = QTest::qExec(&test, argc, argv);
    }
    StopServer();
    return result;
}

#include "tst_x11repeat.moc"
