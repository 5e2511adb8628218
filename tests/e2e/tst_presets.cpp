// Presets past the ten, their pictures and the focus, against the simulator
// executable: what the operator stores is what the button shows, also after a
// restart, and a camera without a snapshot leaves its buttons as they are.

#include "formMain.h"
#include "padbutton.h"
#include "picturecompare.h"
#include "presetbutton.h"
#include "testclient.h"
#include "uitestsupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class TSimulator {
public:
    explicit TSimulator(const QStringList &extra = {})
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   QStringList{u"--headless"_s, u"--port"_s, u"0"_s, u"--no-stream"_s} + extra)
        , FPort(FProcess.waitListening()) {}

    QString Host() const { return u"127.0.0.1:"_s + QString::number(FPort); }
    quint16 Port() const { return FPort; }
    QJsonObject State() const { return camsim::test::simState(FPort); }
    QString LastCommand() const { return State().value(u"lastCommand"_s).toString(); }
    QImage Snapshot() const {
        return QImage::fromData(camsim::test::get(FPort, "/snapshot.jpg").body, "JPG");
    }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

} // namespace

class TestPresets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedPicturesShowAndSurviveARestart();
    void cameraWithoutSnapshotLeavesTheButtonPlain();
    void focusMovesWhileHeld();

private:
    void Start(const TSimulator &simulator, const QByteArray &extra = {});
    TPresetButton *Button(int number) const;
    void ChooseFromMenu(TPresetButton *button, const QString &entry);

    std::unique_ptr<TConfigHome> FHome;
    std::unique_ptr<TErrorDialogWatcher> FDialogs;
    std::unique_ptr<TMainForm> FForm;
};

void TestPresets::init() {
    FHome = std::make_unique<TConfigHome>();
    FDialogs = std::make_unique<TErrorDialogWatcher>();
}

void TestPresets::cleanup() {
    FForm.reset();
    QVERIFY2(FDialogs->Texts.isEmpty(), qPrintable(FDialogs->Texts.join(u'\n')));
    FDialogs.reset();
    FHome.reset();
}

void TestPresets::Start(const TSimulator &simulator, const QByteArray &extra) {
    QVERIFY(QDir().mkpath(FHome->ConfigDir()));
    QVERIFY(WriteFile(FHome->ConfigFile(), "[camera]\nhost=" + simulator.Host().toUtf8() +
                                               "\n[ui]\nlanguage=en\n" + extra));
    FForm = std::make_unique<TMainForm>();
    QVERIFY(ShowUntilPainted(*FForm));
}

TPresetButton *TestPresets::Button(int number) const {
    for (TPresetButton *button : FForm->findChildren<TPresetButton *>())
        if (button->Badge() == QString::number(number))
            return button;
    return nullptr;
}

void TestPresets::ChooseFromMenu(TPresetButton *button, const QString &entry) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = FForm->findChild<QMenu *>()) && menu->isVisible(), 2000);
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
        if (action->text().startsWith(entry))
            chosen = action;
    QVERIFY2(chosen, qPrintable(entry));
    chosen->trigger();
    menu->close();
}

void TestPresets::storedPicturesShowAndSurviveARestart() {
    TSimulator simulator;
    QVERIFY(simulator.Port());
    Start(simulator, "[preset25]\nname=Pulpit\nenabled=1\n[preset150]\nenabled=1\n");
    TPresetButton *pulpit = Button(25);
    QVERIFY(pulpit && Button(150));
    QVERIFY(pulpit->Picture().isNull());

    ChooseFromMenu(pulpit, u"Store current position"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(!pulpit->Picture().isNull(),
                              qPrintable(FForm->statusBar()->currentMessage()), 8000);
    QCOMPARE(simulator.LastCommand(), u"posset 25"_s);
    // The camera stands still: its snapshot now is what was taken.
    const QImage now = simulator.Snapshot().scaled(pulpit->Picture().size(), Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
    QVERIFY2(MeanDifference(pulpit->Picture(), now) < 8,
             qPrintable(QString::number(MeanDifference(pulpit->Picture(), now))));
    const QImage stored = pulpit->Picture();

    // Preset 150 elsewhere, then both recalled by click.
    QTest::mousePress(FForm->findChild<TPadButton *>(u"btnMoveRight"_s), Qt::LeftButton);
    QTest::qWait(300);
    QTest::mouseRelease(FForm->findChild<TPadButton *>(u"btnMoveRight"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!simulator.State().value(u"moving"_s).toBool(), 3000);
    ChooseFromMenu(Button(150), u"Store current position"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!Button(150)->Picture().isNull(), 8000);
    QTest::mouseClick(Button(25), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simulator.LastCommand(), u"poscall 25"_s, 3000);
    QTest::mouseClick(Button(150), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simulator.LastCommand(), u"poscall 150"_s, 3000);

    // A restart shows the pictures from the cache.
    FForm.reset();
    Start(simulator, "[preset25]\nname=Pulpit\nenabled=1\n[preset150]\nenabled=1\n");
    QVERIFY(Button(25));
    QTRY_VERIFY(!Button(25)->Picture().isNull());
    QVERIFY(MeanDifference(Button(25)->Picture(), stored) < 3);
    QVERIFY(!Button(150)->Picture().isNull());

    ChooseFromMenu(Button(25), u"Forget picture"_s);
    QVERIFY(Button(25)->Picture().isNull());
    FForm.reset();
    Start(simulator, "[preset25]\nname=Pulpit\nenabled=1\n[preset150]\nenabled=1\n");
    QTRY_VERIFY(!Button(150)->Picture().isNull());
    QVERIFY(Button(25)->Picture().isNull());
}

void TestPresets::cameraWithoutSnapshotLeavesTheButtonPlain() {
    TSimulator simulator({u"--no-snapshot"_s});
    QVERIFY(simulator.Port());
    Start(simulator, "[preset25]\nenabled=1\n");
    QStringList said;
    connect(FForm->statusBar(), &QStatusBar::messageChanged, this, [&said](const QString &line) {
        if (line.contains(u"No picture from the camera"_s))
            said.append(line);
    });
    for (int store = 0; store < 2; ++store) {
        ChooseFromMenu(Button(25), u"Store current position"_s);
        QTRY_COMPARE_WITH_TIMEOUT(simulator.LastCommand(), u"posset 25"_s, 3000);
        QTest::qWait(1500);
    }
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(u"404"_s), qPrintable(said.first()));
    QVERIFY(Button(25)->Picture().isNull());
}

void TestPresets::focusMovesWhileHeld() {
    TSimulator simulator;
    QVERIFY(simulator.Port());
    Start(simulator);
    const double focus = simulator.State().value(u"focus"_s).toDouble();
    TPadButton *far = FForm->findChild<TPadButton *>(u"btnFocusFar"_s);
    QVERIFY(far);
    QTest::mousePress(far, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(simulator.State().value(u"focus"_s).toDouble() != focus, 3000);
    QTest::mouseRelease(far, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simulator.LastCommand(), u"focusstop 2"_s, 3000);
    const double stopped = simulator.State().value(u"focus"_s).toDouble();
    QTest::qWait(300);
    QCOMPARE(simulator.State().value(u"focus"_s).toDouble(), stopped);
}

QTEST_MAIN(TestPresets)
#include "tst_presets.moc"
