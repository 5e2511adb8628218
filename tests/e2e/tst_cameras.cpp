// Three simulated cameras driven from one window, as separate processes:
// every input reaches the selected camera only, and a switch never leaves
// a camera moving.

#include "application.h"
#include "formMain.h"
#include "padbutton.h"
#include "testclient.h"
#include "uitestsupport.h"
#include "virtualpad.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <signal.h>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class TSimulator {
public:
    TSimulator()
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   {u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s})
        , FPort(FProcess.waitListening()) {}
    // Sends SIGCONT first, so that a simulator left stopped by Freeze is running again before its
    // process member is destroyed.
    ~TSimulator() { Continue(); }

    QString Host() const { return u"127.0.0.1:"_s + QString::number(FPort); }
    // Pan, LastCommand and Moving each ask the simulator for a fresh state, one request per call,
    // so two calls in a row can see two different moments; StaysStill treats an empty state as no
    // answer.
    QJsonObject State() const { return camsim::test::simState(FPort); }
    double Pan() const { return State().value(u"pan"_s).toDouble(); }
    QString LastCommand() const { return State().value(u"lastCommand"_s).toString(); }
    bool Moving() const { return State().value(u"moving"_s).toBool(); }
    // waitListening yielding 0 is what this reads as a simulator that never came up; init fails
    // the test on it.
    bool Listening() const { return FPort != 0; }
    // A camera that accepts connections and never answers.
    void Freeze() { ::kill(pid_t(FProcess.process().processId()), SIGSTOP); }
    // Undoes Freeze; sending SIGCONT to a process that was never stopped changes nothing.
    void Continue() { ::kill(pid_t(FProcess.process().processId()), SIGCONT); }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

// True once the condition holds, polling; false after the limit.
template <typename Condition> bool Within(int limitMs, Condition condition) {
    // Polls every 5 ms while processing Qt events, so the form keeps working between checks; after
    // the limit the condition gets one last try, so a condition that turned true during the final
    // wait still counts.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        if (condition())
            return true;
        QTest::qWait(5);
    }
    return condition();
}

// Still, and staying so: no command after the stop moved it.
bool StaysStill(const TSimulator &simulator) {
    // A simulator that does not answer tells nothing.
    if (!Within(3000, [&] { return !simulator.State().isEmpty() && !simulator.Moving(); }))
        return false;
    // The pan is read once at rest and again 300 ms later and must match exactly, so any move
    // command sent after the stop, even a short one, makes the camera count as not still.
    const double pan = simulator.Pan();
    QTest::qWait(300);
    return !simulator.Moving() && simulator.Pan() == pan;
}

} // namespace

// Each test function gets three fresh simulators from init and a form from Start; cleanup tears
// them down in reverse order and fails the test if any error dialog appeared.
class TestCameras : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void padDrivesOnlyTheSelected();
    void switchWhileHeldStopsTheOldOnce();
    void stickSwitchWaitsForTheDeadzone();
    void presetsRecallOnTheirOwnCamera();
    void frozenCameraTurnsRedAlone();
    void closeWithEveryCameraHoldingEndsInTime();

private:
    void Start();
    QPushButton *CameraButton(int number) const;
    TPadButton *Pad(const QString &name) const;

    std::unique_ptr<TConfigHome> FHome;
    std::unique_ptr<TErrorDialogWatcher> FDialogs;
    std::array<std::unique_ptr<TSimulator>, 3> FSimulators;
    std::unique_ptr<TMainForm> FForm;
};

void TestCameras::init() {
    FHome = std::make_unique<TConfigHome>();
    FDialogs = std::make_unique<TErrorDialogWatcher>();
    // All three simulators are started for every test, even the ones that steer fewer cameras, so
    // that Start can always write three cameras into the config.
    for (auto &simulator : FSimulators) {
        simulator = std::make_unique<TSimulator>();
        QVERIFY(simulator->Listening());
    }
}

void TestCameras::cleanup() {
    // The form goes first, while the simulators still run, so that whatever it sends while closing
    // reaches live processes; the dialog watcher outlives it, so dialogs raised during the close
    // are still counted.
    FForm.reset();
    for (auto &simulator : FSimulators)
        simulator.reset();
    // Any error dialog text seen during the test fails it, with the texts joined one per line as
    // the failure message.
    QVERIFY2(FDialogs->Texts.isEmpty(), qPrintable(FDialogs->Texts.join(u'\n')));
    FDialogs.reset();
    FHome.reset();
}

void TestCameras::Start() {
    QVERIFY(QDir().mkpath(FHome->ConfigDir()));
    // The first camera gets no name, so it shows as Camera 1 as padDrivesOnlyTheSelected checks;
    // the others are Pulpit and Choir, and English makes captions such as Preset 2 and the tool
    // tip texts match.
    const QByteArray config = "[camera]\nhost=" + FSimulators[0]->Host().toUtf8() +
                              "\n[camera2]\nname=Pulpit\nhost=" + FSimulators[1]->Host().toUtf8() +
                              "\n[camera3]\nname=Choir\nhost=" + FSimulators[2]->Host().toUtf8() +
                              "\n[ui]\nlanguage=en\n";
    QVERIFY(WriteFile(FHome->ConfigFile(), config));
    // A virtual pad has no device node: the machine is told to have one.
    FForm = std::make_unique<TMainForm>(nullptr, [] { return true; });
    FForm->show();
    FForm->activateWindow();
    // Waits for the window to become active, not merely exposed, since
    // switchWhileHeldStopsTheOldOnce sends its Ctrl shortcuts to the form.
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    // A third camera button shows the form has read all three cameras from the config.
    QVERIFY(CameraButton(3));
}

// Buttons are numbered from 1 while FSimulators counts from 0: CameraButton(2) belongs to
// FSimulators[1].
QPushButton *TestCameras::CameraButton(int number) const {
    return FForm->findChild<QPushButton *>(u"btnCamera"_s + QString::number(number));
}

TPadButton *TestCameras::Pad(const QString &name) const {
    return FForm->findChild<TPadButton *>(name);
}

void TestCameras::padDrivesOnlyTheSelected() {
    Start();
    QCOMPARE(CameraButton(1)->accessibleName(), u"Camera 1"_s);
    QCOMPARE(CameraButton(2)->accessibleName(), u"Pulpit"_s);
    QVERIFY(CameraButton(1)->isChecked());
    // For each camera in turn: select it, hold the right button until it moves, release, and check
    // that it stops.
    for (int selected = 0; selected < 3; ++selected) {
        QTest::mouseClick(CameraButton(selected + 1), Qt::LeftButton);
        QTRY_VERIFY(CameraButton(selected + 1)->isChecked());
        QTest::mousePress(Pad(u"btnMoveRight"_s), Qt::LeftButton);
        QVERIFY(Within(3000, [&] { return FSimulators[selected]->Moving(); }));
        QTest::mouseRelease(Pad(u"btnMoveRight"_s), Qt::LeftButton);
        QVERIFY(StaysStill(*FSimulators[selected]));
        // Only cameras not selected yet can be checked for an empty last command, as earlier ones
        // have commands of their own: with selected 0 cameras 2 and 3 are checked, with selected 2
        // none are.
        for (int other = 0; other < 3; ++other)
            if (other > selected)
                QCOMPARE(FSimulators[other]->LastCommand(), QString());
    }
}

void TestCameras::switchWhileHeldStopsTheOldOnce() {
    Start();
    TPadButton *right = Pad(u"btnMoveRight"_s);
    QTest::mousePress(right, Qt::LeftButton);
    QVERIFY(Within(3000, [&] { return FSimulators[0]->Moving(); }));
    // Ctrl+2 wherever the focus is: the first camera stops before the second is selected.
    QTest::keyClick(FForm.get(), Qt::Key_2, Qt::ControlModifier);
    QVERIFY(CameraButton(2)->isChecked());
    // The first camera must stop and stay still, and its last command must be a stop rather than a
    // move sent after it.
    QVERIFY(StaysStill(*FSimulators[0]));
    QVERIFY(FSimulators[0]->LastCommand().startsWith(u"ptzstop"_s));
    // The button still held does nothing to the new camera, nor does its release.
    QTest::qWait(300);
    QTest::mouseRelease(right, Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(FSimulators[1]->LastCommand(), QString());
    QVERIFY(!FSimulators[1]->Moving());
    // Pressed again, it drives the second camera.
    QTest::mousePress(right, Qt::LeftButton);
    QVERIFY(Within(3000, [&] { return FSimulators[1]->Moving(); }));
    // Switching back to the first camera while the button is held again must stop the second.
    QTest::keyClick(FForm.get(), Qt::Key_PageUp, Qt::ControlModifier);
    QVERIFY(CameraButton(1)->isChecked());
    QVERIFY(StaysStill(*FSimulators[1]));
    QTest::mouseRelease(right, Qt::LeftButton);
    // The release comes with the first camera selected, but the press belonged to the second, so
    // the first must get nothing that moves it.
    QVERIFY(StaysStill(*FSimulators[0]));
}

void TestCameras::stickSwitchWaitsForTheDeadzone() {
    // SDL and the virtual pad exist before the form is built, and sdl is declared before pad, so
    // it is destroyed after it.
    TSdlForTests sdl;
    QVERIFY(sdl.Ok);
    TVirtualPad pad;
    QVERIFY(pad.IsAttached());
    Start();
    pad.Stick(1, 0);
    QVERIFY(Within(3000, [&] { return FSimulators[0]->Moving(); }));
    // A mouse switch while the stick is fully right must stop the first camera.
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    QVERIFY(StaysStill(*FSimulators[0]));
    // Still deflected: the new camera waits until the stick has been at rest.
    pad.Stick(0.9, 0);
    QTest::qWait(300);
    QCOMPARE(FSimulators[1]->LastCommand(), QString());
    // After 100 ms at rest, a full deflection again must now drive the second camera.
    pad.Stick(0, 0);
    QTest::qWait(100);
    pad.Stick(1, 0);
    QVERIFY(Within(3000, [&] { return FSimulators[1]->Moving(); }));
    pad.Stick(0, 0);
    QVERIFY(StaysStill(*FSimulators[1]));
    // The first camera must not have picked up any of the later stick moves.
    QVERIFY(StaysStill(*FSimulators[0]));
}

void TestCameras::presetsRecallOnTheirOwnCamera() {
    Start();
    QTest::mouseClick(CameraButton(3), Qt::LeftButton);
    QPushButton *preset = nullptr;
    // The last button captioned Preset 2 wins; if none matches, preset stays null and the QVERIFY
    // below fails.
    for (QPushButton *button : FForm->findChildren<QPushButton *>())
        if (button->text() == u"Preset 2")
            preset = button;
    QVERIFY(preset);
    QTest::mouseClick(preset, Qt::LeftButton);
    // The recall of preset 2 must reach only camera 3, the one selected at the start.
    QVERIFY(Within(3000, [&] { return FSimulators[2]->LastCommand() == u"poscall 2"; }));
    QCOMPARE(FSimulators[0]->LastCommand(), QString());
    QCOMPARE(FSimulators[1]->LastCommand(), QString());
}

void TestCameras::frozenCameraTurnsRedAlone() {
    Start();
    // Every camera the operator has set is asked from the start.
    for (int number = 1; number <= 3; ++number)
        QTRY_VERIFY_WITH_TIMEOUT(CameraButton(number)->toolTip().contains(u"Camera answering"_s),
                                 5000);
    // SIGSTOP leaves the third simulator accepting connections but never answering, so within 8 s
    // its tool tip must change while the other two keep theirs.
    FSimulators[2]->Freeze();
    QTRY_VERIFY_WITH_TIMEOUT(CameraButton(3)->toolTip().contains(u"No answer since"_s), 8000);
    QVERIFY(CameraButton(1)->toolTip().contains(u"Camera answering"_s));
    QVERIFY(CameraButton(2)->toolTip().contains(u"Camera answering"_s));
    // The others steer as ever meanwhile.
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    QTest::mousePress(Pad(u"btnMoveUp"_s), Qt::LeftButton);
    QVERIFY(Within(3000, [&] { return FSimulators[1]->Moving(); }));
    QTest::mouseRelease(Pad(u"btnMoveUp"_s), Qt::LeftButton);
    QVERIFY(StaysStill(*FSimulators[1]));
}

void TestCameras::closeWithEveryCameraHoldingEndsInTime() {
    Start();
    // Frozen before any move, so none of camera 3's commands is answered during the test.
    FSimulators[2]->Freeze();
    TPadButton *left = Pad(u"btnMoveLeft"_s);
    // Each camera given a move: the switch stops the one before, the frozen
    // one's move hangs in its queue with its stop behind it.
    for (int number = 1; number <= 3; ++number) {
        QTest::mouseClick(CameraButton(number), Qt::LeftButton);
        // The same pad button is pressed again for each camera without a release in between; the
        // click on the next camera button is what must stop the previous one.
        QTest::mousePress(left, Qt::LeftButton);
        // A frozen simulator's state cannot be read, so only the first two cameras are waited on.
        if (number < 3)
            QVERIFY(Within(3000, [&] { return FSimulators[number - 1]->Moving(); }));
    }
    QElapsedTimer closing;
    closing.start();
    // close and reset are timed together: everything the form does while closing, including its
    // dealings with the frozen camera, must fit in 6 s.
    FForm->close();
    FForm.reset();
    // The one bound of the close, not one per camera.
    QVERIFY2(closing.elapsed() < 6000, qPrintable(QString::number(closing.elapsed())));
    // Both answering cameras must end stopped, with a stop as their last command.
    QVERIFY(StaysStill(*FSimulators[0]));
    QVERIFY(StaysStill(*FSimulators[1]));
    QVERIFY2(FSimulators[0]->LastCommand().startsWith(u"ptzstop"_s),
             qPrintable(FSimulators[0]->LastCommand()));
    QVERIFY2(FSimulators[1]->LastCommand().startsWith(u"ptzstop"_s),
             qPrintable(FSimulators[1]->LastCommand()));
}

int main(int argc, char **argv) {
    // The application object is built before the test object and named before qExec runs any test
    // function.
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestCameras test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cameras.moc"
