#include "camera.h"
#include "fakecamera.h"
#include "gamepad.h"
#include "stickcontrol.h"
#include "virtualpad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto kArrival = 10s;

QByteArray ptz(const char *parameters) {
    return QByteArray("/cgi-bin/ptzctrl.cgi?ptzcmd&") + parameters;
}

QByteArrayList targetsOf(const QList<TFakeRequest> &requests) {
    QByteArrayList targets;
    for (const TFakeRequest &request : requests)
        targets.append(request.target());
    return targets;
}

bool IsZoom(const QByteArray &target) {
    return target.contains("&zoom");
}

// A virtual pad has no device node: the machine is told to have one.
bool DevicePresent() {
    return true;
}

// The stick is read on a thread of its own and handed to this one: a test
// waits with the event loop running.

// The /proc/self/task entry of the thread reading the controller, empty if none.
QString ReaderTask() {
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task) + u"/comm"_s);
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "tellvane-stick")
            return tasks.filePath(task);
    }
    return {};
}

// The times that thread went to sleep and was woken again; -1 once it is gone.
long long VoluntarySwitches(const QString &task) {
    QFile status(task + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// A file made in folder, as a device node appears.
bool Appear(const QString &folder, const QString &name) {
    QFile file(folder + u'/' + name);
    return file.open(QIODevice::WriteOnly);
}

// The camera, its stick control and a virtual pad that it has found.
struct TRig {
    explicit TRig(TFakeCamera &fake)
        : Camera(fake.host())
        , Control(Camera, DevicePresent) {
        Control.Start();
    }
    bool Found() const {
        return QTest::qWaitFor([this] { return Control.Gamepad()->State().Connected; }, 5000);
    }
    TCamera Camera;
    TStickControl Control;
    TVirtualPad Pad;
};
} // namespace

// The real reading and wiring, driven by SDL's virtual game controllers.
class TestGamepad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sweepKeepsNoBacklogAndEndsAsTheStick();
    void unplugWhileMovingStopsOnce();
    void firstFoundDrivesNextTakesOver();
    void driftInsideDeadzoneSendsNothing();
    void buttonsRecallStoreAndHome();
    void padOrderUntouchedByStick();
    void stopSendsStopsBeforeCameraGoes();
    void cameraSwitchStopsTheOldOneAndWaitsForRest();
    void triggersFocusAtTheirTravelAndStopOnce();
    void cameraSwitchWhileATriggerIsHeld();
    void triggerActionsFromTheFile_data();
    void triggerActionsFromTheFile();
    void cameraButtonsAskForACamera();
    void switchedOffTellsDisconnected();
    void switchedOnAgainDrivesThePadStillAttached();
    void nameAndIdleWhenNoneIsAttached();
    void sdlWaitsForADevice();
    void aFolderThatComesIsWatched();
    void readerHandsOverTheNewestReading();
    void restingReaderIsNeverWoken_data();
    void restingReaderIsNeverWoken();

private:
    std::unique_ptr<TSdlForTests> FSdl;
};

void TestGamepad::initTestCase() {
    // The code under test opens the same library and counts its own initialisation.
    FSdl = std::make_unique<TSdlForTests>();
    QVERIFY(FSdl->Ok);
}

void TestGamepad::cleanupTestCase() {
    FSdl.reset();
}

void TestGamepad::sweepKeepsNoBacklogAndEndsAsTheStick() {
    TFakeCamera fake;
    fake.setDefaultAnswer(TFakeAnswer().after(200ms));
    TRig rig(fake);
    QVERIFY(rig.Pad.IsAttached());
    QVERIFY(rig.Found());
    QElapsedTimer sweep;
    sweep.start();
    while (sweep.elapsed() < 5000) {
        const double t = sweep.elapsed() / 1000.0;
        rig.Pad.Stick(std::cos(t * 5), std::sin(t * 7), std::sin(t * 11));
        QTest::qWait(7);
    }
    // The last state held: its commands are the last to arrive.
    rig.Pad.Stick(1, 0, 1);
    const auto endsWithHeldState = [&fake] {
        const QByteArrayList targets = targetsOf(fake.requests());
        const QByteArrayList last = targets.mid(std::max<qsizetype>(0, targets.size() - 2));
        return last == QByteArrayList({ptz("right&24&1"), ptz("zoomin&7")}) ||
               last == QByteArrayList({ptz("zoomin&7"), ptz("right&24&1")});
    };
    QTRY_VERIFY_WITH_TIMEOUT(endsWithHeldState(), 3000);
    const auto centred = std::chrono::steady_clock::now();
    const qsizetype before = fake.requests().size();
    rig.Pad.Stick(0, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(targetsOf(fake.requests()).contains(ptz("ptzstop&3&2")) &&
                                 targetsOf(fake.requests()).contains(ptz("zoomstop&2")),
                             3000);
    QTest::qWait(500);
    const QList<TFakeRequest> requests = fake.requests();
    // One unsent command per group at most: only the stops follow the centre.
    QCOMPARE(requests.size(), before + 2);
    for (qsizetype i = before; i < requests.size(); ++i)
        QVERIFY(requests[i].arrival - centred < 1s);
}

void TestGamepad::unplugWhileMovingStopsOnce() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    rig.Pad.Stick(-1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    rig.Pad.Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
    QTest::qWait(300);
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList({ptz("left&24&1"), ptz("ptzstop&3&2")}));
    QVERIFY(!rig.Control.Gamepad()->State().Connected);
}

void TestGamepad::firstFoundDrivesNextTakesOver() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    TVirtualPad second("Second Pad");
    QVERIFY(second.IsAttached());
    // The second one is ignored while the first drives.
    second.Stick(1, 0);
    QTest::qWait(200);
    rig.Pad.Stick(0, -1);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    QCOMPARE(rig.Control.Gamepad()->State().Name, u"Virtual Pad"_s);
    // The first goes while the second is deflected: the second takes over with its move.
    rig.Pad.Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Control.Gamepad()->State().Name, u"Second Pad"_s, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
    second.Stick(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 3, 5000);
    QTest::qWait(300);
    QCOMPARE(targetsOf(fake.requests()),
             QByteArrayList({ptz("up&1&20"), ptz("right&24&1"), ptz("ptzstop&3&2")}));
}

void TestGamepad::driftInsideDeadzoneSendsNothing() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    QElapsedTimer drift;
    drift.start();
    while (drift.elapsed() < 2000) {
        const double t = drift.elapsed() / 1000.0;
        rig.Pad.Stick(0.1 * std::cos(t * 9), 0.1 * std::sin(t * 13), 0.14 * std::sin(t * 3));
        QTest::qWait(10);
    }
    rig.Pad.Stick(0, 0, 0);
    QTest::qWait(100);
    rig.Camera.GotoPreset(7); // the sentinel: everything before it has been sent
    QVERIFY(fake.waitForRequests(1, kArrival));
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz("poscall&7")});
}

void TestGamepad::buttonsRecallStoreAndHome() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    const auto click = [&rig](SDL_GameControllerButton button) {
        rig.Pad.Press(button, true);
        QTest::qWait(50);
        rig.Pad.Press(button, false);
        QTest::qWait(50);
    };
    click(SDL_CONTROLLER_BUTTON_A);
    click(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    rig.Pad.Press(SDL_CONTROLLER_BUTTON_BACK, true);
    QTest::qWait(50);
    click(SDL_CONTROLLER_BUTTON_X);
    rig.Pad.Press(SDL_CONTROLLER_BUTTON_BACK, false);
    QTest::qWait(50);
    click(SDL_CONTROLLER_BUTTON_START);
    click(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    QVERIFY(fake.waitForRequests(6, kArrival));
    QTest::qWait(100);
    QCOMPARE(targetsOf(fake.requests()),
             QByteArrayList({ptz("poscall&0"), ptz("poscall&5"), ptz("posset&2"), ptz("home"),
                             ptz("left&3&2"), ptz("ptzstop&3&2")}));
}

void TestGamepad::padOrderUntouchedByStick() {
    TFakeCamera fake;
    fake.setDefaultAnswer(TFakeAnswer().after(20ms));
    TRig rig(fake);
    rig.Camera.SetFast(true);
    QVERIFY(rig.Found());
    QByteArrayList pad;
    const QList<int> codes{0, 8, 2, 8, 7, 8, 3, 8};
    for (int round = 0; round < 5; ++round) {
        for (const int code : codes) {
            // The stick pans right in its own sector (tilt speed 1) and zooms.
            rig.Pad.Stick(0.6 + 0.08 * (round % 5), 0.1, code == 8 ? 1 : -1);
            QTest::qWait(15);
            rig.Camera.PanTilt(TPanTiltCode(code));
            pad.append(code == 8   ? ptz("ptzstop&12&10")
                       : code == 0 ? ptz("up&12&10")
                       : code == 2 ? ptz("left&12&10")
                       : code == 7 ? ptz("rightdown&12&10")
                                   : ptz("right&12&10"));
        }
    }
    rig.Camera.GotoPreset(9);
    QTRY_VERIFY_WITH_TIMEOUT(targetsOf(fake.requests()).contains(ptz("poscall&9")), 10000);
    QByteArrayList arrived;
    for (const QByteArray &target : targetsOf(fake.requests())) {
        if (target.endsWith("&12&10"))
            arrived.append(target);
        else
            QVERIFY2(target.startsWith(ptz("right&")) || IsZoom(target) ||
                         target == ptz("poscall&9"),
                     target.constData());
    }
    QCOMPARE(arrived, pad);
}

void TestGamepad::stopSendsStopsBeforeCameraGoes() {
    TFakeCamera fake;
    {
        TRig rig(fake);
        QVERIFY(rig.Found());
        rig.Pad.Stick(0, 1, -0.5);
        QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
        rig.Control.Stop();
        QVERIFY(!rig.Control.Gamepad());
    }
    const QByteArrayList targets = targetsOf(fake.requests());
    QCOMPARE(targets.size(), 4);
    QCOMPARE(QByteArrayList(targets.mid(2)),
             QByteArrayList({ptz("ptzstop&3&2"), ptz("zoomstop&2")}));
}

void TestGamepad::cameraSwitchStopsTheOldOneAndWaitsForRest() {
    TFakeCamera oldFake;
    TFakeCamera newFake;
    TCamera other(newFake.host());
    TRig rig(oldFake);
    QVERIFY(rig.Found());
    rig.Pad.Stick(1, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(oldFake.requests().size(), 2, 5000);
    // The camera already steered chosen again: its motion goes on.
    rig.Control.SetCamera(rig.Camera);
    QTest::qWait(200);
    QCOMPARE(oldFake.requests().size(), 2);
    rig.Control.SetCamera(other);
    QTRY_COMPARE_WITH_TIMEOUT(oldFake.requests().size(), 4, 5000);
    // Still deflected, at other speeds: nothing until the stick has been centred.
    rig.Pad.Stick(0.5, 0, 0.5);
    QTest::qWait(200);
    rig.Pad.Stick(0, 0, 0);
    QTest::qWait(200);
    rig.Pad.Stick(-1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(newFake.requests().size(), 1, 5000);
    QTest::qWait(300);
    QByteArrayList moves = targetsOf(oldFake.requests()).mid(0, 2);
    std::sort(moves.begin(), moves.end());
    QCOMPARE(moves, QByteArrayList({ptz("right&24&1"), ptz("zoomin&7")}));
    QCOMPARE(targetsOf(oldFake.requests()).mid(2),
             QByteArrayList({ptz("ptzstop&3&2"), ptz("zoomstop&2")}));
    QCOMPARE(targetsOf(newFake.requests()), QByteArrayList{ptz("left&24&1")});
}

void TestGamepad::triggersFocusAtTheirTravelAndStopOnce() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    // A trigger at rest sends nothing.
    QTest::qWait(200);
    QCOMPARE(fake.requests().size(), 0);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 3, 5000);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 4, 5000);
    QTest::qWait(300);
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList({ptz("focusin&7"), ptz("focusstop&2"),
                                                         ptz("focusout&3"), ptz("focusstop&2")}));
}

void TestGamepad::cameraSwitchWhileATriggerIsHeld() {
    TFakeCamera oldFake;
    TFakeCamera newFake;
    TCamera other(newFake.host());
    TRig rig(oldFake);
    QVERIFY(rig.Found());
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    QTRY_COMPARE_WITH_TIMEOUT(oldFake.requests().size(), 1, 5000);
    rig.Control.SetCamera(other);
    QTRY_COMPARE_WITH_TIMEOUT(oldFake.requests().size(), 2, 5000);
    // Still pulled, then less: nothing until it has been let go of once.
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.5);
    QTest::qWait(200);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    QTest::qWait(200);
    QCOMPARE(newFake.requests().size(), 0);
    rig.Pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    QTRY_COMPARE_WITH_TIMEOUT(newFake.requests().size(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(targetsOf(oldFake.requests()),
             QByteArrayList({ptz("focusout&7"), ptz("focusstop&2")}));
    QCOMPARE(targetsOf(newFake.requests()), QByteArrayList{ptz("focusin&7")});
}

void TestGamepad::triggerActionsFromTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("no section") << QByteArray() << u"focusnear"_s << u"focusfar"_s;
    QTest::newRow("one key") << QByteArray("[controller]\nlefttrigger=zoomout\n") << u"zoomout"_s
                             << u"focusfar"_s;
    QTest::newRow("swapped, one emptied")
        << QByteArray("[controller]\nlefttrigger=focusfar\nrighttrigger=\n") << u"focusfar"_s
        << QString();
}

void TestGamepad::triggerActionsFromTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QTemporaryDir dir;
    QFile config(dir.filePath(u"config.ini"_s));
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write(file) == file.size());
    config.close();
    const TIniFile ini(config.fileName());
    const TButtonActions actions = ReadControllerSettings(ini).Stick.Actions;
    QCOMPARE(actions.value(u"lefttrigger"_s), left);
    QCOMPARE(actions.value(u"righttrigger"_s), right);
}

void TestGamepad::cameraButtonsAskForACamera() {
    TFakeCamera fake;
    TFakeCamera otherFake;
    TCamera other(otherFake.host());
    TRig rig(fake);
    TControllerSettings settings;
    settings.Stick.Actions.insert(u"a"_s, u"camera3"_s);
    rig.Control.SetSettings(settings);
    QVERIFY(rig.Found());
    QList<int> steps;
    QList<int> wanted;
    connect(&rig.Control, &TStickControl::CameraStepWanted, this,
            [&steps](int step) { steps.append(step); });
    // As the window does: the wanted camera steers from then on.
    connect(&rig.Control, &TStickControl::CameraWanted, this, [&wanted, &rig, &other](int index) {
        wanted.append(index);
        rig.Control.SetCamera(other);
    });
    const auto click = [&rig](SDL_GameControllerButton button) {
        rig.Pad.Press(button, true);
        QTest::qWait(50);
        rig.Pad.Press(button, false);
        QTest::qWait(50);
    };
    click(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    click(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    QTRY_COMPARE_WITH_TIMEOUT(steps, QList<int>({1, -1}), 3000);
    rig.Pad.Stick(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    rig.Pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    QTRY_COMPARE_WITH_TIMEOUT(wanted, QList<int>{2}, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
    rig.Pad.Stick(0, 0.9);
    QTest::qWait(100);
    rig.Pad.Stick(0, 0);
    QTest::qWait(50);
    rig.Pad.Stick(0, -1);
    QTRY_COMPARE_WITH_TIMEOUT(otherFake.requests().size(), 1, 5000);
    click(SDL_CONTROLLER_BUTTON_B);
    QTRY_COMPARE_WITH_TIMEOUT(otherFake.requests().size(), 2, 5000);
    QTest::qWait(300);
    QCOMPARE(wanted, QList<int>{2});
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList({ptz("down&1&20"), ptz("ptzstop&3&2")}));
    QCOMPARE(targetsOf(otherFake.requests()), QByteArrayList({ptz("up&1&20"), ptz("poscall&1")}));
}

void TestGamepad::switchedOffTellsDisconnected() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    QList<TControllerState> seen;
    connect(&rig.Control, &TStickControl::StateRead, this,
            [&seen](const TControllerState &state) { seen.append(state); });
    TControllerSettings off;
    off.Enabled = false;
    rig.Control.SetSettings(off);
    // The window's label clears on this; nothing is read after it.
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen.last().Connected);
    QVERIFY(!rig.Control.Gamepad());
    rig.Pad.Stick(1, 0);
    QTest::qWait(300);
    QCOMPARE(seen.size(), 1);
    QVERIFY(fake.requests().isEmpty());
}

void TestGamepad::switchedOnAgainDrivesThePadStillAttached() {
    TFakeCamera fake;
    TCamera camera(fake.host());
    TStickControl control(camera, DevicePresent);
    control.Start();
    QTRY_VERIFY_WITH_TIMEOUT(control.Gamepad()->IsStarted(), 3000);
    // As in the application, SDL is held by the control alone for the rest.
    const auto holdAgain = qScopeGuard([this] { FSdl = std::make_unique<TSdlForTests>(); });
    FSdl.reset();
    TVirtualPad pad;
    QVERIFY(pad.IsAttached());
    QTRY_VERIFY_WITH_TIMEOUT(control.Gamepad()->State().Connected, 3000);
    TControllerSettings settings;
    settings.Enabled = false;
    control.SetSettings(settings);
    settings.Enabled = true;
    control.SetSettings(settings);
    QTRY_VERIFY_WITH_TIMEOUT(control.Gamepad()->State().Connected, 3000);
    QCOMPARE(control.Gamepad()->State().Name, u"Virtual Pad"_s);
    pad.Stick(-1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz("left&24&1")});
}

void TestGamepad::nameAndIdleWhenNoneIsAttached() {
    TFakeCamera fake;
    TCamera camera(fake.host());
    TStickControl control(camera, DevicePresent);
    control.Start();
    QVERIFY(control.Gamepad());
    QTRY_VERIFY2_WITH_TIMEOUT(control.Gamepad()->IsStarted(),
                              qPrintable(control.Gamepad()->Error()), 3000);
    QVERIFY(!control.Gamepad()->State().Connected);
    QList<TControllerState> seen;
    connect(&control, &TStickControl::StateRead, this,
            [&seen](const TControllerState &state) { seen.append(state); });
    {
        TVirtualPad pad;
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 3000);
        QCOMPARE(seen.first().Name, u"Virtual Pad"_s);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!seen.last().Connected, 3000);
}

void TestGamepad::sdlWaitsForADevice() {
    // A folder of its own stands for the device folders.
    const QTemporaryDir devices;
    QVERIFY(devices.isValid());
    std::atomic<bool> present = false;
    std::atomic<int> checks = 0;
    TGamepad gamepad(
        [&present, &checks] {
            ++checks;
            return present.load();
        },
        {devices.path()});
    QList<TControllerState> seen;
    connect(&gamepad, &TGamepad::StateRead, this,
            [&seen](const TControllerState &state) { seen.append(state); });
    gamepad.Start();
    TVirtualPad pad;
    QVERIFY(pad.IsAttached());
    // Looked for at the start and at a change of the folder, SDL not opened: the pad is not seen.
    // The change comes after the first look, or both are one look.
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), 1, 1500);
    QVERIFY(Appear(devices.path(), u"event0"_s));
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), 2, 1500);
    QVERIFY(!gamepad.IsStarted());
    QVERIFY(gamepad.Error().isEmpty());
    QVERIFY(seen.isEmpty());
    QVERIFY(!gamepad.State().Connected);
    present = true;
    QElapsedTimer found;
    found.start();
    QVERIFY(Appear(devices.path(), u"js0"_s));
    QTRY_VERIFY_WITH_TIMEOUT(gamepad.State().Connected, 3000);
    QVERIFY2(found.elapsed() < 1500, qPrintable(QString::number(found.elapsed())));
    QVERIFY(gamepad.IsStarted());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Name, u"Virtual Pad"_s);
    // Open from then on: no more looking.
    const int after = checks;
    QVERIFY(Appear(devices.path(), u"event1"_s));
    QTest::qWait(1200);
    QCOMPARE(checks.load(), after);
}

void TestGamepad::aFolderThatComesIsWatched() {
    const QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString input = root.filePath(u"input"_s);
    std::atomic<int> checks = 0;
    TGamepad gamepad(
        [&checks] {
            ++checks;
            return false;
        },
        {root.path(), input});
    gamepad.Start();
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), 1, 1500);
    // The folder's coming is a change of its parent; from then on its own changes count.
    QVERIFY(QDir().mkdir(input));
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), 2, 1500);
    QVERIFY(Appear(input, u"js0"_s));
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), 3, 1500);
    // Gone and back: watched again.
    QVERIFY(QDir(input).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(checks.load() >= 4, 1500);
    QVERIFY(QDir().mkdir(input));
    QTest::qWait(200);
    const int back = checks;
    QVERIFY(Appear(input, u"js1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(checks.load(), back + 1, 1500);
    // Stopped, it looks no more.
    gamepad.Stop();
    QVERIFY(Appear(input, u"js2"_s));
    QTest::qWait(300);
    QCOMPARE(checks.load(), back + 1);
}

void TestGamepad::readerHandsOverTheNewestReading() {
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    QList<TControllerState> seen;
    connect(&rig.Control, &TStickControl::StateRead, this,
            [&seen](const TControllerState &state) { seen.append(state); });
    // This thread busy, not running its event loop: the reader goes on reading
    // and each reading replaces the one not yet taken.
    for (int step = 1; step <= 40; ++step) {
        rig.Pad.Stick(step / 40.0, 0);
        std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(300ms);
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 1000);
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().X, 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    QTest::qWait(200);
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz("right&24&1")});
}

void TestGamepad::restingReaderIsNeverWoken_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("stick centred") << 0.0 << false;
    QTest::newRow("stick held over") << 1.0 << false;
    QTest::newRow("none attached") << 0.0 << true;
}

void TestGamepad::restingReaderIsNeverWoken() {
    QFETCH(double, x);
    QFETCH(bool, unplugged);
    TFakeCamera fake;
    TRig rig(fake);
    QVERIFY(rig.Found());
    rig.Pad.Stick(x, 0);
    if (unplugged)
        rig.Pad.Unplug();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Control.Gamepad()->State().Connected == !unplugged &&
                                 rig.Control.Gamepad()->State().X == x,
                             3000);
    const QString reader = ReaderTask();
    QVERIFY(!reader.isEmpty());
    QTest::qWait(100);
    const long long before = VoluntarySwitches(reader);
    QVERIFY(before >= 0);
    QTest::qWait(1000);
    const long long woken = VoluntarySwitches(reader) - before;
    // Asleep in poll() the whole second; the old 10 ms reading woke 100 times.
    QVERIFY2(woken >= 0 && woken <= 1, qPrintable(QString::number(woken)));
}

QTEST_MAIN(TestGamepad)
#include "tst_gamepad.moc"
