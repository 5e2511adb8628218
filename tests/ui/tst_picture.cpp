// The live picture beside the pad: shown only when asked for, the selected
// camera's stream, and steering by dragging on it and turning the wheel.

#include "dragsteering.h"
#include "formMain.h"
#include "formSettings.h"
#include "geometry.h"
#include "inifile.h"
#include "pictureaddress.h"
#include "pictureview.h"
#include "settings.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every command the harness records starts with this prefix, so expected targets are built as Cmd
// plus the command text, such as Cmd + "right&24&1".
const QString Cmd = CommandPrefix;

// What the window did with the streams it was given, and what the test
// hands them next.
struct TStreamLog {
    // Counts factory calls; once the picture is on, switching cameras or minimizing reuses the one
    // stream, so this stays at 1.
    int Made = 0;
    // Raised by the stream's destructor, so turning the picture off can be seen to free the
    // stream.
    int Destroyed = 0;
    // Raised by each Close; minimizing the window is expected to add exactly one.
    int Closes = 0;
    QStringList Opened; // address and user, one entry per Open
    // Last size passed to SetTargetSize, compared with the picture rectangle scaled by the device
    // pixel ratio.
    QSize Target;
    // Callback the window passed to the factory; the test calls it after changing Frame or State
    // so the window reads them.
    TPictureNotify Notify;
    // Next frame for the window; TakeFrame empties it, so each frame is handed over once.
    QImage Frame;
    // What State() reports: Open sets Connecting, Close resets it to the default, and tests write
    // it directly before calling Notify.
    TPictureState State;
};

// A stream that opens nothing: each call is recorded in the shared log and every answer is read
// back from it, so a test drives frames and states by editing the log and calling Notify.
class TFakeStream : public TPictureStream {
public:
    // Keeps a reference, so the log must outlive the stream; init clears the log by assignment
    // rather than replacing it, which keeps this reference valid.
    explicit TFakeStream(TStreamLog &log)
        : FLog(log) {}
    ~TFakeStream() override { ++FLog.Destroyed; }
    // The password is ignored; the entry is address, a space, then the user, so with no user it
    // ends in a space, as PictureOf and the expected strings do.
    void Open(const QString &address, const QString &user, const QString &) override {
        FLog.Opened.append(address + u' ' + user);
        // Connecting, with no reason, time or text, as the window would see before any frame
        // arrives.
        FLog.State = {TPictureState::Connecting, TPictureState::NoReason, QTime(), QString()};
    }
    void Close() override {
        ++FLog.Closes;
        FLog.State = {};
    }
    void SetTargetSize(const QSize &pixels) override { FLog.Target = pixels; }
    // std::exchange returns the waiting frame and leaves a null image behind, so asking again
    // without a new frame yields nothing.
    QImage TakeFrame() override { return std::exchange(FLog.Frame, QImage()); }
    TPictureState State() const override { return FLog.State; }

private:
    TStreamLog &FLog;
};

// Each call of the returned factory counts itself, keeps the notify callback and hands out a fresh
// stream tied to the same log; the QString pointer is left untouched.
TPictureFactory FakeStreams(TStreamLog &log) {
    return [&log](TPictureNotify notify, QString *) {
        ++log.Made;
        log.Notify = std::move(notify);
        return std::make_unique<TFakeStream>(log);
    };
}

// As the platform delivers them: a move with the buttons still held.
void MoveMouse(QWidget *widget, QPointF at, Qt::MouseButtons buttons) {
    // A move carries no button of its own, only the ones still held; the global position is mapped
    // from the widget.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons,
                      Qt::NoModifier);
    // Sent directly, so the widget has handled the move before the helper returns.
    QApplication::sendEvent(widget, &event);
}

// Turns the vertical wheel at the widget's centre; angle is in eighths of a degree, so one common
// notch is 120, with no pixel delta and no inversion.
void TurnWheel(QWidget *widget, int angle) {
    const QPointF at = widget->rect().center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void SendCtrlKey(int key) {
    // Keys go to whichever widget has focus, so callers set the focus first.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    // Both press and release are sent so the window sees a whole keystroke; Ctrl+2 selects the
    // second camera.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &release);
}

// The address opened for a camera without one of its own: the second stream on port 554 of its
// host, then the space the log puts before an empty user.
QString PictureOf(const TFakeCamera &camera) {
    return u"rtsp://"_s + PictureHost(camera.host()) + u":554/2 "_s;
}

} // namespace

// Pure helpers are checked row by row from data tables; the rest start the main window through a
// harness that builds its streams from FakeStreams.
class TestPicture : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a new harness and second camera and an empty log, and the factory is
    // installed before Start so the window never builds a real stream.
    void init();
    void cleanup();

    void dragMapping_data();
    void dragMapping();
    void hostOfAddress_data();
    void hostOfAddress();
    void pictureChoice_data();
    void pictureChoice();
    void rtspAddress_data();
    void rtspAddress();
    void widenedWithin_data();
    void widenedWithin();

    void offMakesNothing();
    void onShowsTheFrameOffGivesBack();
    void firstStartMakesThePicturesRoom_data();
    void firstStartMakesThePicturesRoom();
    void reasonBeforeTheFirstFrame_data();
    void reasonBeforeTheFirstFrame();
    void dragSteersAndStopsOnce_data();
    void dragSteersAndStopsOnce();
    void wheelZoomsForAMoment_data();
    void wheelZoomsForAMoment();
    void streamFollowsTheSelectedCamera();
    void settingsChooseThePicture_data();
    void settingsChooseThePicture();

private:
    // Two cameras, the second with a picture address of its own; the picture on.
    bool StartWithPicture();
    // Looks the view up by object name each time, because the view is only created while the
    // picture is on.
    TPictureView *View() const { return H->Control<TPictureView>(u"panPicture"_s); }

    std::unique_ptr<TMainFormHarness> H;
    std::unique_ptr<TFakeCamera> FSecond;
    // Shared by reference with the factory and every fake stream; it lives as long as the test
    // object.
    TStreamLog FLog;
};

void TestPicture::init() {
    H = std::make_unique<TMainFormHarness>();
    FSecond = std::make_unique<TFakeCamera>();
    FLog = {};
    H->Pictures = FakeStreams(FLog);
}

void TestPicture::cleanup() {
    H.reset();
    FSecond.reset();
}

// Writes a second camera with its own RTSP address and the picture on, starts, and waits up to 5 s
// for the first Open; the && chain stops at the first failing step and returns false.
bool TestPicture::StartWithPicture() {
    return H->WriteConfig("[camera2]\nhost=" + FSecond->host().toUtf8() +
                          "\n[camera2.picture]\naddress=rtsp://127.0.0.1:8554/other\n"
                          "[preview]\nshown=1\n") &&
           H->Start() && QTest::qWaitFor([&] { return !FLog.Opened.isEmpty(); }, 5000);
}

void TestPicture::dragMapping_data() {
    QTest::addColumn<QPointF>("vector");
    QTest::addColumn<double>("shorterSide");
    // Codes as the rows use them: 0 up, 1 down, 2 left, 3 right, 4 left-up, 5 right-up, 6
    // left-down, 7 right-down, 8 stop; a speed at rest is 1, pan goes up to 24 and tilt up to 20.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    // A shorter side of 400: the dead circle is 16 pixels, full speed at 100.
    QTest::newRow("inside the dead circle") << QPointF(10, -5) << 400.0 << 8 << 1 << 1;
    // A vector exactly 16 long still counts as inside the dead circle.
    QTest::newRow("on its edge") << QPointF(16, 0) << 400.0 << 8 << 1 << 1;
    // 100 is a quarter of 400, the length that reaches full pan speed.
    QTest::newRow("right, full at a quarter") << QPointF(100, 0) << 400.0 << 3 << 24 << 1;
    QTest::newRow("right, capped beyond") << QPointF(390, 3) << 400.0 << 3 << 24 << 1;
    // 58 lies half way from the dead edge at 16 to full speed at 100, and 13 is about half way
    // from 1 to 24.
    QTest::newRow("left, half way") << QPointF(-58, 0) << 400.0 << 2 << 13 << 1;
    QTest::newRow("up (y grows down)") << QPointF(0, -100) << 400.0 << 0 << 1 << 20;
    // 20 pixels is only 4 past the dead edge, so tilt speed is barely above 1.
    QTest::newRow("down, a little") << QPointF(0, 20) << 400.0 << 1 << 1 << 2;
    // A diagonal of 80 by 80 is about 113 long, past 100, so both speeds are full.
    QTest::newRow("right-up") << QPointF(80, -80) << 400.0 << 5 << 24 << 20;
    QTest::newRow("left-down") << QPointF(-80, 80) << 400.0 << 6 << 24 << 20;
    QTest::newRow("left-up") << QPointF(-80, -80) << 400.0 << 4 << 24 << 20;
    QTest::newRow("right-down") << QPointF(80, 80) << 400.0 << 7 << 24 << 20;
    // atan(41/100) is about 22.3 degrees, under the 22.5 border, so the move is plain right and
    // tilt stays at rest.
    QTest::newRow("just under 22.5 degrees") << QPointF(100, -41) << 400.0 << 3 << 24 << 1;
    // atan(42/100) is about 22.8 degrees, past the border, so the move becomes right-up with both
    // axes moving.
    QTest::newRow("just over 22.5 degrees") << QPointF(100, -42) << 400.0 << 5 << 24 << 20;
    // Full speed scales with the picture: 25 is a quarter of 100.
    QTest::newRow("a smaller picture") << QPointF(25, 0) << 100.0 << 3 << 24 << 1;
    // With no picture there is nothing to measure against, so any drag maps to stop.
    QTest::newRow("no picture") << QPointF(50, 0) << 0.0 << 8 << 1 << 1;
}

void TestPicture::dragMapping() {
    QFETCH(QPointF, vector);
    QFETCH(double, shorterSide);
    QFETCH(int, code);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    // The braced initializer sits in parentheses because its commas would otherwise split the
    // QCOMPARE macro's arguments.
    QCOMPARE(MapDrag(vector, shorterSide), (TPanTiltMove{TPanTiltCode(code), pan, tilt}));
}

// Each row gives a camera address, the host the picture uses, and the default picture address,
// which is always RTSP on port 554 with path /2 on that host.
void TestPicture::hostOfAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("picture");
    QTest::newRow("bare") << u"192.168.1.10"_s << u"192.168.1.10"_s
                          << u"rtsp://192.168.1.10:554/2"_s;
    QTest::newRow("scheme, port, path")
        << u"http://10.0.0.2:8080/cgi-bin/"_s << u"10.0.0.2"_s << u"rtsp://10.0.0.2:554/2"_s;
    // Surrounding blanks and the port are dropped.
    QTest::newRow("port") << u" 10.0.0.3:81 "_s << u"10.0.0.3"_s << u"rtsp://10.0.0.3:554/2"_s;
    QTest::newRow("login") << u"https://admin:pw@10.0.0.4"_s << u"10.0.0.4"_s
                           << u"rtsp://10.0.0.4:554/2"_s;
    QTest::newRow("IPv6 with port")
        << u"http://[fe80::1]:8080/x"_s << u"[fe80::1]"_s << u"rtsp://[fe80::1]:554/2"_s;
    // A bare IPv6 host gains brackets so it can stand in an address.
    QTest::newRow("bare IPv6") << u"::1"_s << u"[::1]"_s << u"rtsp://[::1]:554/2"_s;
    // A host that cannot be read gives empty results for both functions.
    QTest::newRow("unclosed bracket") << u"[::1"_s << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestPicture::hostOfAddress() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, picture);
    QCOMPARE(PictureHost(address), host);
    QCOMPARE(DefaultPictureAddress(address), picture);
}

// A stored picture address is read against the camera's address to decide the source; moved is
// what the same choice stores once the camera's address changes.
void TestPicture::pictureChoice_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("moved"); // stored for the choice once the camera is at 10.0.0.9
    // Nothing stored means the second stream, which stores nothing wherever the camera is.
    QTest::newRow("empty: second stream")
        << QString() << u"10.0.0.2:8080"_s << int(psSecondStream) << QString();
    QTest::newRow("first stream") << u"rtsp://10.0.0.2:554/1"_s << u"10.0.0.2:8080"_s
                                  << int(psFirstStream) << u"rtsp://10.0.0.9:554/1"_s;
    // The snapshot address keeps the camera's address as written, port included, so after the move
    // it has no port.
    QTest::newRow("snapshots, the camera's port")
        << u"http://10.0.0.2:8080/snapshot.jpg"_s << u"10.0.0.2:8080"_s << int(psSnapshots)
        << u"http://10.0.0.9/snapshot.jpg"_s;
    QTest::newRow("IPv6 first stream") << u"rtsp://[fe80::1]:554/1"_s << u"[fe80::1]:81"_s
                                       << int(psFirstStream) << u"rtsp://10.0.0.9:554/1"_s;
    QTest::newRow("IPv6 snapshots") << u"http://[fe80::1]:81/snapshot.jpg"_s << u"[fe80::1]:81"_s
                                    << int(psSnapshots) << u"http://10.0.0.9/snapshot.jpg"_s;
    // Addresses no choice builds for this camera stay as they are, wherever it goes.
    QTest::newRow("snapshot without the camera's port")
        << u"http://10.0.0.2/snapshot.jpg"_s << u"10.0.0.2:8080"_s << int(psOtherAddress)
        << u"http://10.0.0.2/snapshot.jpg"_s;
    QTest::newRow("another camera's first stream")
        << u"rtsp://10.0.0.3:554/1"_s << u"10.0.0.2"_s << int(psOtherAddress)
        << u"rtsp://10.0.0.3:554/1"_s;
    // The second stream written out in full is read as an other address, so it stays pinned to its
    // host instead of following the camera.
    QTest::newRow("second stream written out") << u"rtsp://10.0.0.2:554/2"_s << u"10.0.0.2"_s
                                               << int(psOtherAddress) << u"rtsp://10.0.0.2:554/2"_s;
    QTest::newRow("camera without an address") << u"rtsp://10.0.0.2:554/1"_s << QString()
                                               << int(psOtherAddress) << u"rtsp://10.0.0.2:554/1"_s;
}

void TestPicture::pictureChoice() {
    QFETCH(QString, stored);
    QFETCH(QString, camera);
    QFETCH(int, source);
    QFETCH(QString, moved);
    // Reads the choice, then writes it back for the same camera and for a moved one.
    const TPictureChoice choice = ReadPictureChoice(stored, camera);
    QCOMPARE(int(choice.Source), source);
    // Only an other address keeps its text; the built choices carry none.
    QCOMPARE(choice.Address, source == psOtherAddress ? stored : QString());
    // Unchanged it stores what it was read from.
    QCOMPARE(PictureAddressOf(choice, camera), stored);
    QCOMPARE(PictureAddressOf(choice, u"10.0.0.9"_s), moved);
}

// An RTSP address needs the scheme in any case, a host, and no blanks.
void TestPicture::rtspAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("rtsp");
    QTest::newRow("rtsp") << u"rtsp://10.0.0.2:8554/main"_s << true;
    QTest::newRow("upper-case scheme, IPv6") << u"RTSP://[fe80::1]/live"_s << true;
    QTest::newRow("http") << u"http://10.0.0.2/snapshot.jpg"_s << false;
    QTest::newRow("no scheme") << u"10.0.0.2:554/1"_s << false;
    QTest::newRow("no host") << u"rtsp:///1"_s << false;
    QTest::newRow("blank inside") << u"rtsp://10.0.0.2/a b"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPicture::rtspAddress() {
    QFETCH(QString, address);
    QFETCH(bool, rtsp);
    QCOMPARE(IsRtspAddress(address), rtsp);
}

// The window is widened by 500 without leaving the work area; top and height stay unchanged in
// every row.
void TestPicture::widenedWithin_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("work");
    QTest::addColumn<QRect>("widened");
    const QRect work(0, 0, 1920, 1040);
    // 100 + 950 ends at 1050, inside 1920, so only the width grows.
    QTest::newRow("room to the right")
        << QRect(100, 100, 450, 328) << work << QRect(100, 100, 950, 328);
    // 1400 + 950 would end at 2350, so the window moves left to 1920 - 950 = 970.
    QTest::newRow("at the right edge: moves left")
        << QRect(1400, 100, 450, 328) << work << QRect(970, 100, 950, 328);
    // 1500 + 500 = 2000 exceeds 1920, so the window takes the whole width from x 0.
    QTest::newRow("no room: as wide as the monitor")
        << QRect(100, 100, 1500, 328) << work << QRect(0, 100, 1920, 328);
    // Already wider than the work area, the window is left as it is.
    QTest::newRow("wider than the monitor already")
        << QRect(0, 100, 2000, 328) << work << QRect(0, 100, 2000, 328);
}

void TestPicture::widenedWithin() {
    QFETCH(QRect, window);
    QFETCH(QRect, work);
    QFETCH(QRect, widened);
    QCOMPARE(WidenedWithin(window, 500, work), widened);
}

// With the default configuration the picture stays off: no view and no stream exist, and the file
// gains no preview section.
void TestPicture::offMakesNothing() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    QVERIFY(!H->Control<QCheckBox>(u"chkPicture"_s)->isChecked());
    QVERIFY(!H->Form->findChild<TPictureView *>());
    // Gives any deferred creation 100 ms to show up before counting.
    QTest::qWait(100);
    QCOMPARE(FLog.Made, 0);
    QVERIFY(!ReadFile(H->Home.ConfigFile()).contains("[preview]"));
}

void TestPicture::onShowsTheFrameOffGivesBack() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    const QSize before = H->Form->size();
    auto *check = H->Control<QCheckBox>(u"chkPicture"_s);
    // The click creates the stream at once, so Made is checked without waiting.
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(FLog.Made, 1);
    TPictureView *view = View();
    QTRY_VERIFY(view->isVisible());
    QVERIFY(H->Form->width() > before.width());
    QCOMPARE(FLog.Opened, QStringList{PictureOf(H->Camera)});
    QVERIFY(ReadSetting(TIniFile(H->Home.ConfigFile()), Settings::PreviewShown));
    // The placeholder is 16:9 and the stream is told its size in device pixels.
    const QRect picture = view->PictureRect();
    // For width w and height h, |9w - 16h| <= 16 allows a height one pixel off 16:9, as 400 by 225
    // gives 0 and 400 by 226 gives 16.
    QVERIFY(std::abs(picture.width() * 9 - picture.height() * 16) <= 16);
    // On a screen with a ratio of 2, a 400 by 225 picture asks the stream for 800 by 450.
    QTRY_COMPARE(FLog.Target, picture.size() * view->devicePixelRatio());

    // A red frame of exactly the asked size, handed over while the state reads Playing.
    QImage frame(FLog.Target, QImage::Format_RGB32);
    frame.fill(QColor(200, 30, 30));
    FLog.Frame = frame;
    FLog.State = {TPictureState::Playing, TPictureState::NoReason, QTime(12, 34, 56), QString()};
    FLog.Notify();
    const QPoint centre = view->PictureRect().center();
    // grab returns device pixels, so the logical centre is scaled by the same ratio before
    // sampling.
    QTRY_COMPARE(view->grab().toImage().pixelColor(centre * view->devicePixelRatio()),
                 QColor(200, 30, 30));
    // While playing, the view has no description.
    QCOMPARE(view->accessibleDescription(), QString());

    // Lost after a frame: the description gives the time of the last picture, the tooltip the
    // stream's text, and the kept frame is drawn in changed colours.
    FLog.State = {TPictureState::Lost, TPictureState::NoAnswer, QTime(12, 34, 56), u"timeout"_s};
    FLog.Notify();
    QTRY_COMPARE(view->accessibleDescription(), u"No picture since 12:34:56"_s);
    QCOMPARE(view->toolTip(), u"timeout"_s);
    const QColor greyed = view->grab().toImage().pixelColor(centre * view->devicePixelRatio());
    QVERIFY(greyed != QColor(200, 30, 30));

    // Turning the picture off destroys the stream and the view, gives the width back and stores
    // shown off in a preview section.
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(FLog.Destroyed, 1);
    QVERIFY(!H->Form->findChild<TPictureView *>());
    QTRY_COMPARE(H->Form->size(), before);
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[preview]"));
    QVERIFY(!ReadSetting(TIniFile(H->Home.ConfigFile()), Settings::PreviewShown));
}

void TestPicture::firstStartMakesThePicturesRoom_data() {
    QTest::addColumn<QByteArray>("placement");
    // A stored size is expected to be used as it is.
    QTest::addColumn<QSize>("stored"); // empty: the room is made
    QTest::newRow("nothing stored") << QByteArray() << QSize();
    QTest::newRow("a place without a size")
        << QByteArray("[ui.mainform]\nleft=10\ntop=10\n") << QSize();
    QTest::newRow("a stored size, which has the room")
        << QByteArray("[ui.mainform]\nleft=10\ntop=10\nwidth=700\nheight=328\n") << QSize(700, 328);
}

// The first run turns the picture on to measure the widened window and the pad's width, then
// closes the window and starts again with the picture already on.
void TestPicture::firstStartMakesThePicturesRoom() {
    QFETCH(QByteArray, placement);
    QFETCH(QSize, stored);
    QVERIFY(H->WriteConfig(placement));
    QVERIFY(H->Start());
    const QSize without = H->Form->size();
    QTest::mouseClick(H->Control<QCheckBox>(u"chkPicture"_s), Qt::LeftButton);
    QTRY_VERIFY(View()->isVisible());
    const QSize toggled = H->Form->size();
    const int padWidth = H->Control<QWidget>(u"panControls"_s)->width();
    H->Form.reset();

    // Without a stored size the window opens as wide as the check box makes it.
    QVERIFY(H->WriteConfig(placement + "[preview]\nshown=1\n"));
    QVERIFY(H->Start());
    QTRY_VERIFY(View()->isVisible());
    // A stored size wins over the widening, and the rest does not apply.
    if (stored.isValid()) {
        QCOMPARE(H->Form->size(), stored);
        return;
    }
    QCOMPARE(H->Form->size(), toggled);
    // The added room belongs to the picture, so the pad keeps its width.
    QCOMPARE(H->Control<QWidget>(u"panControls"_s)->width(), padWidth);
    QTest::mouseClick(H->Control<QCheckBox>(u"chkPicture"_s), Qt::LeftButton);
    // Turning the picture off returns to the size measured before it was on.
    QTRY_COMPARE(H->Form->size(), without);
}

// Each state and reason before any frame maps to a two-line description; the tooltip carries the
// stream's own text.
void TestPicture::reasonBeforeTheFirstFrame_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("shown");
    QTest::newRow("connecting") << int(TPictureState::Connecting) << int(TPictureState::NoReason)
                                << u"No picture\nConnecting…"_s;
    QTest::newRow("login refused")
        << int(TPictureState::Refused) << int(TPictureState::LoginRefused)
        << u"No picture\nLogin refused"_s;
    QTest::newRow("too large") << int(TPictureState::Refused) << int(TPictureState::TooLarge)
                               << u"No picture\nStream too large"_s;
    QTest::newRow("unreadable") << int(TPictureState::Refused) << int(TPictureState::Unreadable)
                                << u"No picture\nNot a picture stream"_s;
    QTest::newRow("undecodable")
        << int(TPictureState::Refused) << int(TPictureState::Undecodable)
        << u"No picture\nThe camera sends a picture Tellvane cannot decode"_s;
    QTest::newRow("not allowed") << int(TPictureState::Refused) << int(TPictureState::NotAllowed)
                                 << u"No picture\nAddress not allowed"_s;
    QTest::newRow("no answer") << int(TPictureState::Lost) << int(TPictureState::NoAnswer)
                               << u"No picture\nNo answer"_s;
}

void TestPicture::reasonBeforeTheFirstFrame() {
    QFETCH(int, kind);
    QFETCH(int, reason);
    QFETCH(QString, shown);
    QVERIFY(StartWithPicture());
    // No time is set because no frame has arrived yet.
    FLog.State = {TPictureState::TKind(kind), TPictureState::TReason(reason), QTime(), u"why"_s};
    FLog.Notify();
    // The tooltip changing shows the notify was handled before the description is read.
    QTRY_COMPARE(View()->toolTip(), u"why"_s);
    QCOMPARE(View()->accessibleDescription(), shown);
}

// Four ways a drag can end, each expected to send one stop.
void TestPicture::dragSteersAndStopsOnce_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("release") << u"release"_s;
    QTest::newRow("another button") << u"button"_s;
    QTest::newRow("deactivation") << u"deactivate"_s;
    QTest::newRow("camera switch") << u"switch"_s;
}

void TestPicture::dragSteersAndStopsOnce() {
    QFETCH(QString, end);
    QVERIFY(StartWithPicture());
    TPictureView *view = View();
    const QRect picture = view->PictureRect();
    const int side = std::min(picture.width(), picture.height());
    const QPointF from = picture.center();
    QTest::mousePress(view, Qt::LeftButton, {}, from.toPoint());
    // Inside the dead circle nothing moves; a quarter of the side is full speed.
    MoveMouse(view, from + QPointF(side * 0.02, 0), Qt::LeftButton);
    MoveMouse(view, from + QPointF(side * 0.3, 0), Qt::LeftButton);
    // The same full-speed right move again sends nothing new, which is why only one move is
    // expected.
    MoveMouse(view, from + QPointF(side * 0.4, 0), Qt::LeftButton);
    const QStringList moves{Cmd + u"right&24&1"_s};
    QVERIFY(H->WaitForTargets(moves.size()));

    // Declared outside the branches so it stays alive while it holds activation away from the main
    // window.
    QWidget other;
    if (end == u"release") {
        QTest::mouseRelease(view, Qt::LeftButton, {}, (from + QPointF(side * 0.4, 0)).toPoint());
    } else if (end == u"button") {
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier,
                          (from + QPointF(side * 0.4, 0)).toPoint());
    } else if (end == u"deactivate") {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    } else {
        // Focus goes to a control in the main window so Ctrl+2 reaches it and switches to camera
        // 2.
        H->Control<QCheckBox>(u"chkFast"_s)->setFocus();
        SendCtrlKey(Qt::Key_2);
    }
    QVERIFY(H->WaitForTargets(moves.size() + 1));
    // Exactly one stop follows, to the camera being steered, carrying the right move's code 3.
    QCOMPARE(H->Targets(), moves + QStringList{Cmd + u"ptzstop&3&2"_s});
    // What the mouse does afterwards sends nothing more, to either camera.
    MoveMouse(view, from + QPointF(-side * 0.3, 0), Qt::LeftButton | Qt::RightButton);
    QTest::mouseRelease(view, Qt::RightButton);
    QTest::mouseRelease(view, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(H->Targets().size(), moves.size() + 1);
    QCOMPARE(TargetsOf(*FSecond), QStringList());
}

// 120 is one notch; three steps of 40 add up to one notch, and 360 at once is three.
void TestPicture::wheelZoomsForAMoment_data() {
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<QString>("zoom");
    QTest::newRow("a notch up") << QList<int>{120} << u"zoomin&1"_s;
    QTest::newRow("a fine wheel's parts of a notch") << QList<int>{40, 40, 40} << u"zoomin&1"_s;
    QTest::newRow("a notch down") << QList<int>{-120} << u"zoomout&1"_s;
    QTest::newRow("three notches at once") << QList<int>{360} << u"zoomin&3"_s;
}

void TestPicture::wheelZoomsForAMoment() {
    QFETCH(QList<int>, angles);
    QFETCH(QString, zoom);
    QVERIFY(StartWithPicture());
    // Measures from the first turn, so the single-target check below is made only while the zoom
    // can still be running.
    QElapsedTimer turned;
    turned.start();
    for (const int angle : angles)
        TurnWheel(View(), angle);
    QVERIFY(H->WaitForTargets(1));
    // Still zooming: the stop comes only once the moment is over, and once.
    if (turned.elapsed() < 150)
        QCOMPARE(H->Targets().size(), 1);
    QCOMPARE(H->Targets().first(), Cmd + zoom);
    QVERIFY(H->WaitForTargets(2));
    // Only the stop's command is checked, not what follows it.
    QVERIFY(H->Targets().at(1).startsWith(Cmd + u"zoomstop&"_s));
    // Waits 300 ms more to show no second stop is sent.
    QTest::qWait(300);
    QCOMPARE(H->Targets().size(), 2);
}

// One stream serves both cameras: switching reopens it on camera 2's address, and minimizing
// closes it until the window is shown again.
void TestPicture::streamFollowsTheSelectedCamera() {
    QVERIFY(StartWithPicture());
    QCOMPARE(FLog.Made, 1);
    QCOMPARE(FLog.Opened, QStringList{PictureOf(H->Camera)});
    H->Control<QCheckBox>(u"chkFast"_s)->setFocus();
    SendCtrlKey(Qt::Key_2);
    QCOMPARE(FLog.Opened.last(), u"rtsp://127.0.0.1:8554/other "_s);
    const int closes = FLog.Closes;
    H->Form->showMinimized();
    QTRY_COMPARE(FLog.Closes, closes + 1);
    H->Form->showNormal();
    // Restoring brings the third Open, on the same camera, without a new stream.
    QTRY_COMPARE(FLog.Opened.size(), 3);
    QCOMPARE(FLog.Opened.last(), u"rtsp://127.0.0.1:8554/other "_s);
    QCOMPARE(FLog.Made, 1);
}

void TestPicture::settingsChooseThePicture_data() {
    // Camera 2, selected, starts with an address of its own.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("typed"); // into the other address, after what it holds
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("stored"); // {host}: camera 2's host, {camera}: its address
    // The second stream stores an empty address.
    QTest::newRow("second stream") << int(psSecondStream) << QString() << true << QString();
    QTest::newRow("first stream") << int(psFirstStream) << QString() << true
                                  << u"rtsp://{host}:554/1"_s;
    // The typed text goes after what the field holds, since End is pressed first.
    QTest::newRow("other, edited")
        << int(psOtherAddress) << u"2"_s << true << u"rtsp://127.0.0.1:8554/other2"_s;
    // Snapshots use the camera's address as written, port included.
    QTest::newRow("snapshots") << int(psSnapshots) << QString() << true
                               << u"http://{camera}/snapshot.jpg"_s;
    // A cancelled dialog keeps the address that was there.
    QTest::newRow("first stream, cancelled")
        << int(psFirstStream) << QString() << false << u"rtsp://127.0.0.1:8554/other"_s;
}

void TestPicture::settingsChooseThePicture() {
    QFETCH(int, source);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, stored);
    // Camera 2 is selected from the start, so the window first opens its own address.
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + FSecond->host().toUtf8() +
                           "\n[camera2.picture]\naddress=rtsp://127.0.0.1:8554/other\n"
                           "[cameras]\nselected=2\n[preview]\nshown=1\n"));
    QVERIFY(H->Start());
    // value(0) gives an empty string while nothing is opened, so polling never reads past the end.
    QTRY_COMPARE(FLog.Opened.value(0), u"rtsp://127.0.0.1:8554/other "_s);
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    // Fills in camera 2's host and address, which are only known once the test runs.
    const QString expected = QString(stored)
                                 .replace(u"{host}"_s, PictureHost(FSecond->host()))
                                 .replace(u"{camera}"_s, FSecond->host());
    // Set inside the dialog handler, so a handler that never ran fails the test.
    bool ran = false;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        ran = true;
        // Row 1 is the second camera, the selected one.
        QCOMPARE(dialog->findChild<QListWidget *>(u"lstCameras"_s)->currentRow(), 1);
        auto *choice = dialog->findChild<QComboBox *>(u"cbPictureSource"_s);
        auto *address = dialog->findChild<QLineEdit *>(u"edPictureAddress"_s);
        // The combo's index equals the source's value, so setting the index chooses the source.
        QCOMPARE(choice->currentIndex(), int(psOtherAddress));
        QCOMPARE(choice->currentText(), u"Other RTSP address"_s);
        QCOMPARE(address->text(), u"rtsp://127.0.0.1:8554/other"_s);
        choice->setFocus();
        choice->setCurrentIndex(source);
        // The address field is shown only for an other address.
        QCOMPARE(address->isVisible(), source == psOtherAddress);
        if (!typed.isEmpty()) {
            QTest::keyClick(address, Qt::Key_End);
            QTest::keyClicks(address, typed);
        }
        // Return accepts the dialog; Escape cancels it.
        QTest::keyClick(dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QVERIFY(ran);
    const QByteArray file = ReadFile(H->Home.ConfigFile());
    // A cancel leaves the file byte for byte as it was.
    if (!ok)
        QCOMPARE(file, before);
    // The section is written even for an empty address, as an empty address line.
    const QByteArray line = "[camera2.picture]\naddress=" + expected.toUtf8() + "\n";
    QVERIFY2(file.contains(line), file.constData());
    // The window opens what the file holds, the second stream for none.
    const QString opened = expected.isEmpty() ? PictureOf(*FSecond) : expected + u' ';
    QTRY_COMPARE(FLog.Opened.last(), opened);
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
