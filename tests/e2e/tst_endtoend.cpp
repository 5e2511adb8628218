// The real main window against the simulated camera, run as a headless
// process: what the operator does must show in the camera's state.

#include "application.h"
#include "camera.h"
#include "formMain.h"
#include "motionmodel.h"
#include "padbutton.h"
#include "stickmapping.h"
#include "testclient.h"
#include "uitestsupport.h"
#include "virtualpad.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The simulator executable, headless on an ephemeral port, killed afterwards.
class TSimulator {
public:
    // Extra arguments go before the fixed ones, as with --status 500 in
    // failingCameraShowsInStatusBar; FProcess is declared before FPort, so the process is started
    // before its port is awaited.
    explicit TSimulator(const QStringList &arguments = {})
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   arguments + QStringList{u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s})
        , FPort(FProcess.waitListening()) {}

    quint16 Port() const { return FPort; }
    QString Host() const { return u"127.0.0.1:"_s + QString::number(FPort); }
    QJsonObject State() const { return camsim::test::simState(FPort); }
    double Pan() const { return State().value(u"pan"_s).toDouble(); }
    double Zoom() const { return State().value(u"zoom"_s).toDouble(); }
    QString LastCommand() const { return State().value(u"lastCommand"_s).toString(); }
    bool Moving() const { return State().value(u"moving"_s).toBool(); }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

// Milliseconds until the condition holds, polling the simulator; -1 after 5 s.
template <typename Condition> qint64 MillisecondsUntil(Condition condition) {
    // Polls every 1 ms so that the elapsed time is a close measure; unlike a last try after the
    // limit, a condition that holds only after 5 s gives -1. Callers use it both for timings and,
    // compared with 0, as a plain wait.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (condition())
            return timer.elapsed();
        QTest::qWait(1);
    }
    return -1;
}

} // namespace

// Each test starts its own simulator and then the form through StartAgainst; init and cleanup only
// provide the config home and the dialog watcher.
class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void heldFastMoveTurnsAndStops();
    void heldZoomZoomsAndStops();
    void presetReturnsToStoredPosition();
    void firstRunPresetsMove();
    void failingCameraShowsInStatusBar();
    void stickPansAtItsSpeedStopsAndStoresPresets();
    void stickReachesEverySpeedAndStopsEachTime();

private:
    void StartAgainst(const TSimulator &simulator);
    QPushButton *PresetButton(const QString &caption) const;
    std::unique_ptr<TConfigHome> FHome;
    std::unique_ptr<TErrorDialogWatcher> FDialogs;
    std::unique_ptr<TMainForm> FForm;
};

void TestEndToEnd::init() {
    FHome = std::make_unique<TConfigHome>();
    FDialogs = std::make_unique<TErrorDialogWatcher>();
}

void TestEndToEnd::cleanup() {
    // The form goes before the dialog check, so dialogs raised while it closes still fail the
    // test.
    FForm.reset();
    QVERIFY2(FDialogs->Texts.isEmpty(), qPrintable(FDialogs->Texts.join(u'\n')));
    FDialogs.reset();
    FHome.reset();
}

void TestEndToEnd::StartAgainst(const TSimulator &simulator) {
    QVERIFY(simulator.Port() != 0);
    QVERIFY(QDir().mkpath(FHome->ConfigDir()));
    // A single camera pointing at this simulator, in English so captions such as Preset 3 match.
    QVERIFY(WriteFile(FHome->ConfigFile(),
                      "[camera]\nhost=" + simulator.Host().toUtf8() + "\n[ui]\nlanguage=en\n"));
    // A virtual pad has no device node: the machine is told to have one.
    FForm = std::make_unique<TMainForm>(nullptr, [] { return true; });
    FForm->show();
    // Exposed is enough here: these tests act on widgets directly and send no shortcuts.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TestEndToEnd::heldFastMoveTurnsAndStops() {
    TSimulator simulator;
    StartAgainst(simulator);
    // Fast is turned on before the press, so the pan rate asserted below applies.
    QTest::mouseClick(FForm->findChild<QCheckBox *>(u"chkFast"_s), Qt::LeftButton);
    auto *right = FForm->findChild<TPadButton *>(u"btnMoveRight"_s);
    QTest::mousePress(right, Qt::LeftButton);
    // Time from the press to the simulator reporting motion, logged at the end together with the
    // stop time.
    const qint64 pressToMotion = MillisecondsUntil([&] { return simulator.Moving(); });
    QVERIFY(pressToMotion >= 0);
    QTest::qWait(300);
    QTest::mouseRelease(right, Qt::LeftButton);
    const qint64 stopToHalt = MillisecondsUntil([&] { return !simulator.Moving(); });
    QVERIFY(stopToHalt >= 0);
    const double halted = simulator.Pan();
    // Fast pan is 60 degrees a second: some 18 degrees in 300 ms.
    QVERIFY2(halted > 5.0, qPrintable(QString::number(halted)));
    // A second reading 300 ms later must be identical, so no move followed the stop.
    QTest::qWait(300);
    QCOMPARE(simulator.Pan(), halted);
    qInfo("press-to-motion %lld ms, stop-to-halt %lld ms", pressToMotion, stopToHalt);
}

void TestEndToEnd::heldZoomZoomsAndStops() {
    TSimulator simulator;
    StartAgainst(simulator);
    auto *zoomIn = FForm->findChild<TPadButton *>(u"btnZoomIn"_s);
    QTest::mousePress(zoomIn, Qt::LeftButton);
    QVERIFY(MillisecondsUntil([&] { return simulator.Moving(); }) >= 0);
    QTest::qWait(300);
    QTest::mouseRelease(zoomIn, Qt::LeftButton);
    QVERIFY(MillisecondsUntil([&] { return !simulator.Moving(); }) >= 0);
    const double zoom = simulator.Zoom();
    // Only checks that zoom rose above 1.0 after 300 ms of zooming in.
    QVERIFY2(zoom > 1.0, qPrintable(QString::number(zoom)));
    QTest::qWait(300);
    QCOMPARE(simulator.Zoom(), zoom);
}

void TestEndToEnd::presetReturnsToStoredPosition() {
    TSimulator simulator;
    StartAgainst(simulator);
    auto *right = FForm->findChild<TPadButton *>(u"btnMoveRight"_s);
    // Each move holds right for 200 ms, releases and waits for a halt, so every pan read after it
    // is taken at rest.
    auto move = [&] {
        QTest::mousePress(right, Qt::LeftButton);
        QTest::qWait(200);
        QTest::mouseRelease(right, Qt::LeftButton);
        QVERIFY(MillisecondsUntil([&] { return !simulator.Moving(); }) >= 0);
    };
    move();
    const double stored = simulator.Pan();
    QPushButton *preset3 = PresetButton(u"Preset 3"_s);
    QVERIFY(preset3);
    // A right click and the menu's store entry, as the operator stores it.
    const QPoint at = preset3->mapTo(FForm.get(), preset3->rect().center());
    QTest::mouseClick(FForm->windowHandle(), Qt::RightButton, {}, at);
    // Waits for the context menu to become the active popup before it is read.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The store, a separator and the picture's two entries.
    QCOMPARE(menu->actions().size(), 4);
    // The first action is the store entry; clicking its centre must store preset 3, seen on the
    // simulator as posset 3.
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().first()).center());
    QVERIFY(MillisecondsUntil([&] {
                return simulator.State().value(u"lastCommand"_s).toString() == u"posset 3";
            }) >= 0);
    move();
    // The second move must carry the pan past the stored value, so the recall below has something
    // to undo.
    QVERIFY(simulator.Pan() > stored);
    QTest::mouseClick(preset3, Qt::LeftButton);
    // The recall must bring the pan back to within 0.01 of the stored value.
    QVERIFY(MillisecondsUntil([&] { return qAbs(simulator.Pan() - stored) < 0.01; }) >= 0);
}

void TestEndToEnd::firstRunPresetsMove() {
    TSimulator simulator;
    StartAgainst(simulator);
    // The simulator starts with views stored in presets 0 to 5.
    for (const int preset : {1, 4}) {
        QPushButton *button = PresetButton(u"Preset "_s + QString::number(preset));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The expected pan comes from the simulator's own table of start presets rather than being
        // written out here.
        const double pan = camsim::MotionModel::StartPresets.at(preset).pan;
        QVERIFY(MillisecondsUntil([&] { return qAbs(simulator.Pan() - pan) < 0.01; }) >= 0);
    }
}

// The first push button with exactly this caption, or null if there is none.
QPushButton *TestEndToEnd::PresetButton(const QString &caption) const {
    for (QPushButton *button : FForm->findChildren<QPushButton *>()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

void TestEndToEnd::failingCameraShowsInStatusBar() {
    TSimulator simulator({u"--status"_s, u"500"_s});
    StartAgainst(simulator);
    auto *up = FForm->findChild<TPadButton *>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    // A press and release at once; the error must appear in the status bar, and the camera must
    // not move.
    QTest::mouseRelease(up, Qt::LeftButton);
    auto *status = FForm->findChild<QStatusBar *>(u"sbStatus"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!status->currentMessage().isEmpty(), 5000);
    QVERIFY2(status->currentMessage().endsWith(u" Unexpected response status code: 500"_s),
             qPrintable(status->currentMessage()));
    QCOMPARE(simulator.Moving(), false);
}

void TestEndToEnd::stickPansAtItsSpeedStopsAndStoresPresets() {
    TSdlForTests sdl;
    QVERIFY(sdl.Ok);
    TVirtualPad pad;
    QVERIFY(pad.IsAttached());
    TSimulator simulator;
    StartAgainst(simulator);
    // Half deflection right: (0.5 - 0.15) / 0.85 * 23 steps above 1 is speed 10, 50 degrees a
    // second.
    pad.Stick(0.5, 0);
    // The first number is the pan speed, 10 here, as the comment above derives.
    QVERIFY(MillisecondsUntil([&] { return simulator.LastCommand() == u"right 10 1"; }) >= 0);
    const double from = simulator.Pan();
    QTest::qWait(400);
    // Degrees per second over 400 ms; the 40 to 60 window around the expected 50 leaves room for
    // timing.
    const double rate = (simulator.Pan() - from) / 0.4;
    QVERIFY2(rate > 40 && rate < 60, qPrintable(QString::number(rate)));
    pad.Stick(0, 0);
    QVERIFY(MillisecondsUntil([&] { return !simulator.Moving(); }) >= 0);
    // The stick returning to rest must send exactly this stop.
    QCOMPARE(simulator.LastCommand(), u"ptzstop 3 2"_s);
    const double stored = simulator.Pan();
    QTest::qWait(300);
    QCOMPARE(simulator.Pan(), stored);

    // Back held while X is pressed stores preset 2; X alone recalls it.
    // Held for a few of the controller's reads, also in the sanitizers' slow builds.
    const auto click = [&pad](SDL_GameControllerButton button) {
        pad.Press(button, true);
        QTest::qWait(200);
        pad.Press(button, false);
        QTest::qWait(200);
    };
    // Back is held across X's whole click and released only after X is up, so the form sees the
    // two together.
    pad.Press(SDL_CONTROLLER_BUTTON_BACK, true);
    QTest::qWait(200);
    click(SDL_CONTROLLER_BUTTON_X);
    pad.Press(SDL_CONTROLLER_BUTTON_BACK, false);
    QVERIFY(MillisecondsUntil([&] { return simulator.LastCommand() == u"posset 2"; }) >= 0);
    pad.Stick(1, 0);
    QTest::qWait(300);
    pad.Stick(0, 0);
    QVERIFY(MillisecondsUntil([&] { return simulator.LastCommand() == u"ptzstop 3 2"; }) >= 0);
    // A full deflection for 300 ms must end more than 5 degrees past the stored pan.
    QVERIFY(simulator.Pan() > stored + 5);
    click(SDL_CONTROLLER_BUTTON_X);
    QVERIFY(MillisecondsUntil([&] { return qAbs(simulator.Pan() - stored) < 0.01; }) >= 0);
}

void TestEndToEnd::stickReachesEverySpeedAndStopsEachTime() {
    TSdlForTests sdl;
    QVERIFY(sdl.Ok);
    TVirtualPad pad;
    QVERIFY(pad.IsAttached());
    TSimulator simulator;
    StartAgainst(simulator);
    // A speed's middle deflection, a little past the deadzone's edge for the slowest.
    const auto deflection = [](int speed, int slowest, int fastest) {
        const double dz = 0.15;
        return dz + 0.005 + (1 - dz) * (speed - slowest) / (fastest - slowest);
    };
    struct TGroup {
        int Slowest;
        int Fastest;
        QString Stop;
    };
    // Pan and tilt start at speed 1 and stop with ptzstop 3 2; zoom starts at speed 0 and stops
    // with zoomstop 2.
    const QList<TGroup> groups{{1, kMaxPanSpeed, u"ptzstop 3 2"_s},
                               {1, kMaxTiltSpeed, u"ptzstop 3 2"_s},
                               {0, kMaxZoomSpeed, u"zoomstop 2"_s}};
    for (qsizetype group = 0; group < groups.size(); ++group) {
        const TGroup &g = groups[group];
        if (group == 2) {
            // Away from the wide end first, so that zooming out moves too.
            pad.Stick(0, 0, 1);
            QTest::qWait(1000);
            pad.Stick(0, 0, 0);
            QVERIFY(MillisecondsUntil([&] { return !simulator.Moving(); }) >= 0);
        }
        for (int speed = g.Slowest; speed <= g.Fastest; ++speed) {
            // Back and forth, so that no limit is reached on the way.
            const double d = deflection(speed, g.Slowest, g.Fastest) * (speed % 2 ? 1 : -1);
            const QString n = QString::number(speed);
            QString move;
            if (group == 0) {
                pad.Stick(d, 0);
                // Pan commands give direction, pan speed, then 1; tilt commands give direction, 1,
                // then tilt speed; zoom commands give direction then speed.
                move = (d > 0 ? u"right "_s : u"left "_s) + n + u" 1"_s;
            } else if (group == 1) {
                // Tilt gets -d on Y, so a positive d becomes a negative Y and is expected to tilt
                // up.
                pad.Stick(0, -d);
                move = (d > 0 ? u"up 1 "_s : u"down 1 "_s) + n;
            } else {
                pad.Stick(0, 0, d);
                move = (d > 0 ? u"zoomin "_s : u"zoomout "_s) + n;
            }
            // Each speed must both appear as the last command and make the simulator move; the
            // failure message shows the expected command and the actual one.
            QVERIFY2(MillisecondsUntil([&] {
                         return simulator.LastCommand() == move && simulator.Moving();
                     }) >= 0,
                     qPrintable(move + u" / "_s + simulator.LastCommand()));
            // All three axes go back to rest, and the group's own stop must follow before the next
            // speed is tried.
            pad.Stick(0, 0, 0);
            QVERIFY2(MillisecondsUntil([&] {
                         return simulator.LastCommand() == g.Stop && !simulator.Moving();
                     }) >= 0,
                     qPrintable(move + u" then "_s + simulator.LastCommand()));
        }
    }
}

int main(int argc, char **argv) {
    // The application object exists and is named before qExec runs any test function.
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
