// The live picture against the simulator executable's own RTSP streams: it
// shows the camera's view, steers by dragging and the wheel, and comes back
// by itself after the camera went away.

#include "formMain.h"
#include "hostilertspserver.h"
#include "picturecompare.h"
#include "pictureview.h"
#include "testclient.h"
#include "uitestsupport.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class TSimulator {
public:
    explicit TSimulator(const QStringList &arguments)
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH), QStringList{u"--headless"_s} + arguments)
        , FPort(FProcess.waitListening()) {}

    quint16 Port() const { return FPort; }
    quint16 RtspPort() { return FProcess.rtspPort(); }
    QString Host() const { return u"127.0.0.1:"_s + QString::number(FPort); }
    QJsonObject State() const { return camsim::test::simState(FPort); }
    QImage Snapshot() const {
        return QImage::fromData(camsim::test::get(FPort, "/snapshot.jpg").body, "JPG");
    }

private:
    camsim::test::SimulatorProcess FProcess;
    quint16 FPort;
};

// How far the view's picture is from the simulator's snapshot now, per
// channel, leaving out the bottom-left corner where a stream's frames carry
// their time code.
double DifferenceFromSnapshot(TPictureView &view, const TSimulator &simulator) {
    const QRect picture = view.PictureRect();
    const QImage shown = view.grab(picture).toImage().scaled(picture.size(), Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation);
    const QImage expected = simulator.Snapshot().scaled(picture.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
    const QRect timeCode(0, picture.height() * 3 / 4, picture.width() / 3, picture.height());
    return MeanDifference(shown, expected, timeCode);
}

} // namespace

class TestLivePicture : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pictureShowsTheView();
    void dragPansAndReleaseStops();
    void wheelZoomsAndStops();
    void lostPictureComesBackByItself();
    void switchingCameraShowsTheOthersPicture();
    void padSteersBesideAHostileStream_data();
    void padSteersBesideAHostileStream();
    void snapshotsWithoutAStream();

private:
    // more: further config.ini text, after the first camera's sections.
    void Start(const QString &host, const QString &picture, const QByteArray &more = {});
    TPictureView *View() const { return FForm->findChild<TPictureView *>(); }
    bool Playing() const { return View() && View()->accessibleDescription().isEmpty(); }

    std::unique_ptr<TConfigHome> FHome;
    std::unique_ptr<TErrorDialogWatcher> FDialogs;
    std::unique_ptr<TMainForm> FForm;
};

void TestLivePicture::init() {
    FHome = std::make_unique<TConfigHome>();
    FDialogs = std::make_unique<TErrorDialogWatcher>();
}

void TestLivePicture::cleanup() {
    FForm.reset();
    QVERIFY2(FDialogs->Texts.isEmpty(), qPrintable(FDialogs->Texts.join(u'\n')));
    FDialogs.reset();
    FHome.reset();
}

void TestLivePicture::Start(const QString &host, const QString &picture, const QByteArray &more) {
    QVERIFY(QDir().mkpath(FHome->ConfigDir()));
    QVERIFY(WriteFile(FHome->ConfigFile(),
                      "[camera]\nhost=" + host.toUtf8() +
                          "\n[camera.picture]\naddress=" + picture.toUtf8() + "\n" + more +
                          "[preview]\nshown=1\n[ui]\nlanguage=en\n"
                          "[ui.mainform]\nleft=0\ntop=0\nwidth=1000\nheight=400\n"));
    FForm = std::make_unique<TMainForm>();
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QVERIFY(View());
}

void TestLivePicture::pictureShowsTheView() {
    TSimulator simulator({u"--port"_s, u"0"_s, u"--rtsp-port"_s, u"0"_s});
    QVERIFY(simulator.Port() && simulator.RtspPort());
    Start(simulator.Host(), u"rtsp://127.0.0.1:%1/2"_s.arg(simulator.RtspPort()));
    // Within 2 s on an idle machine; the sanitizers' builds are given more.
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 15000);
    QTest::qWait(300);
    const double difference = DifferenceFromSnapshot(*View(), simulator);
    QVERIFY2(difference < 16, qPrintable(QString::number(difference)));
}

void TestLivePicture::dragPansAndReleaseStops() {
    TSimulator simulator({u"--port"_s, u"0"_s, u"--rtsp-port"_s, u"0"_s});
    QVERIFY(simulator.Port() && simulator.RtspPort());
    Start(simulator.Host(), u"rtsp://127.0.0.1:%1/2"_s.arg(simulator.RtspPort()));
    TPictureView *view = View();
    const QRect picture = view->PictureRect();
    const QPoint from = picture.center();
    const double pan = simulator.State().value(u"pan"_s).toDouble();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // A quarter of the shorter side or more is full speed.
    QTest::mouseMove(view, from + QPoint(picture.height() / 2, 0));
    QTRY_COMPARE_WITH_TIMEOUT(simulator.State().value(u"lastCommand"_s).toString(), u"right 24 1"_s,
                              3000);
    QTest::qWait(300);
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(picture.height() / 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!simulator.State().value(u"moving"_s).toBool(), 3000);
    const double stopped = simulator.State().value(u"pan"_s).toDouble();
    QVERIFY(stopped > pan);
    QTest::qWait(300);
    QCOMPARE(simulator.State().value(u"pan"_s).toDouble(), stopped);
    QCOMPARE(simulator.State().value(u"lastCommand"_s).toString(), u"ptzstop 3 2"_s);
}

void TestLivePicture::wheelZoomsAndStops() {
    TSimulator simulator({u"--port"_s, u"0"_s, u"--no-stream"_s});
    QVERIFY(simulator.Port());
    Start(simulator.Host(), u"http://%1/snapshot.jpg"_s.arg(simulator.Host()));
    TPictureView *view = View();
    const QPoint at = view->PictureRect().center();
    const double zoom = simulator.State().value(u"zoom"_s).toDouble();
    QWheelEvent notch(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &notch);
    // The zoom lasts 200 ms, shorter than a poll may take on a loaded
    // machine, so its trace is the zoom it left, then the stop.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.State().value(u"zoom"_s).toDouble() > zoom, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(
        simulator.State().value(u"lastCommand"_s).toString().startsWith(u"zoomstop"_s), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!simulator.State().value(u"moving"_s).toBool(), 3000);
}

void TestLivePicture::lostPictureComesBackByItself() {
    auto simulator =
        std::make_unique<TSimulator>(QStringList{u"--port"_s, u"0"_s, u"--rtsp-port"_s, u"0"_s});
    const quint16 port = simulator->Port();
    const quint16 rtsp = simulator->RtspPort();
    QVERIFY(port && rtsp);
    Start(simulator->Host(), u"rtsp://127.0.0.1:%1/2"_s.arg(rtsp));
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 15000);

    simulator.reset();
    QTRY_VERIFY_WITH_TIMEOUT(View()->accessibleDescription().startsWith(u"No picture since"_s),
                             15000);
    simulator = std::make_unique<TSimulator>(
        QStringList{u"--port"_s, QString::number(port), u"--rtsp-port"_s, QString::number(rtsp)});
    QVERIFY(simulator->Port());
    // Reconnects come at most 10 s apart.
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 30000);
}

void TestLivePicture::switchingCameraShowsTheOthersPicture() {
    const QStringList streams{u"--port"_s, u"0"_s, u"--rtsp-port"_s, u"0"_s};
    TSimulator first(streams);
    TSimulator second(streams);
    QVERIFY(first.Port() && first.RtspPort() && second.Port() && second.RtspPort());
    // The second looks elsewhere, so that its picture tells itself apart.
    QCOMPARE(camsim::test::get(second.Port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&poscall&2").status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!second.State().value(u"moving"_s).toBool(), 10000);
    const QImage firstView = first.Snapshot();
    const QImage secondView = second.Snapshot();
    QVERIFY(MeanDifference(firstView, secondView.scaled(firstView.size())) > 30);

    Start(first.Host(), u"rtsp://127.0.0.1:%1/2"_s.arg(first.RtspPort()),
          "[camera2]\nhost=" + second.Host().toUtf8() +
              "\n[camera2.picture]\naddress=rtsp://127.0.0.1:" +
              QByteArray::number(second.RtspPort()) + "/2\n");
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(DifferenceFromSnapshot(*View(), first) < 16, 5000);

    QTest::keyClick(FForm.get(), Qt::Key_2, Qt::ControlModifier);
    // Within a second on an idle machine; the sanitizers' builds are given more.
    QTRY_VERIFY_WITH_TIMEOUT(Playing() && DifferenceFromSnapshot(*View(), second) < 16, 15000);
    QTest::keyClick(FForm.get(), Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(Playing() && DifferenceFromSnapshot(*View(), first) < 16, 15000);
}

void TestLivePicture::padSteersBesideAHostileStream_data() {
    QTest::addColumn<THostility>("hostility");
    QTest::newRow("garbage") << THostility::Garbage;
    QTest::newRow("a header flood") << THostility::Flood;
    QTest::newRow("a huge picture") << THostility::HugePicture;
    QTest::newRow("a stall") << THostility::Stall;
}

void TestLivePicture::padSteersBesideAHostileStream() {
    QFETCH(THostility, hostility);
    THostileRtspServer stream(hostility, "track1");
    TSimulator simulator({u"--port"_s, u"0"_s, u"--no-stream"_s});
    QVERIFY(simulator.Port());
    Start(simulator.Host(), stream.Address());
    auto *up = FForm->findChild<QWidget *>(u"btnMoveUp"_s);
    QVERIFY(up);
    // While the decoder is busy with the stream, twice: once as it connects,
    // once after it has had time to choke.
    for (int round = 0; round < 2; ++round) {
        QTest::mousePress(up, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            simulator.State().value(u"lastCommand"_s).toString().startsWith(u"up"_s), 3000);
        QTest::mouseRelease(up, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            simulator.State().value(u"lastCommand"_s).toString().startsWith(u"ptzstop"_s), 3000);
        QTest::qWait(1000);
    }
    QVERIFY(!Playing());
}

void TestLivePicture::snapshotsWithoutAStream() {
    TSimulator simulator({u"--port"_s, u"0"_s, u"--no-stream"_s});
    QVERIFY(simulator.Port());
    Start(simulator.Host(), u"http://%1/snapshot.jpg"_s.arg(simulator.Host()));
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 15000);
    QTest::qWait(300);
    const double difference = DifferenceFromSnapshot(*View(), simulator);
    QVERIFY2(difference < 16, qPrintable(QString::number(difference)));
}

QTEST_MAIN(TestLivePicture)
#include "tst_livepicture.moc"
