/*
 * Tests how a game-controller reading becomes camera commands, in two layers. The pure functions
 * MapPanTilt, MapZoom, MapAxes and DpadCode are checked on single inputs through data-driven rows,
 * with the expected direction codes and speeds worked out from the deadzone. TStickDriver is then
 * fed sequences of TControllerState readings, and each Update result is compared with the expected
 * TStickCommands, so that only changes produce output. Release and ReleaseUntilRest are checked
 * for the stops they return, and for how the driver behaves on the readings that follow them.
 */
#include "stickdriver.h"
#include "stickmapping.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// Registering these types lets them serve as QTest data columns and go through QFETCH.
Q_DECLARE_METATYPE(TPanTiltMove)
Q_DECLARE_METATYPE(TZoomMove)
Q_DECLARE_METATYPE(TAxisMoves)
Q_DECLARE_METATYPE(TControllerState)
Q_DECLARE_METATYPE(TStickCommands)
Q_DECLARE_METATYPE(TButtonCommand)

using TReadings = QList<TControllerState>;
using TCommandsList = QList<TStickCommands>;

namespace {
// A default-constructed move serves as the expected result wherever the stick is inside its
// deadzone.
const TPanTiltMove Stop{};
const TZoomMove ZoomRest{};

// A point on the stick at this angle (counter-clockwise from right, y down).
QPointF Polar(double degrees, double radius) {
    // The y component is negated because the stick's y grows downward. For example, Polar(90, 1)
    // gives about (0, -1), which is the stick pushed fully up.
    const double a = degrees * std::numbers::pi / 180.0;
    return {radius * std::cos(a), -radius * std::sin(a)};
}

// Builds a reading that the driver treats as a live pad, with both triggers left at their
// defaults. A zoom value of 0 means the zoom axis is at rest.
TControllerState Stick(double x, double y, double zoom = 0, QStringList pressed = {}) {
    return {true, u"pad"_s, x, y, zoom, pressed};
}

TControllerState Buttons(const QStringList &pressed) {
    return Stick(0, 0, 0, pressed);
}

// The triggers' travel, 0 at rest .. 1.
TControllerState Triggers(double left, double right) {
    // Starts from a centred stick so that only the triggers can produce focus or zoom output.
    TControllerState state = Stick(0, 0);
    state.LeftTrigger = left;
    state.RightTrigger = right;
    return state;
}

// The int code is cast to the enum so that rows can write raw numbers. The codes in use are 0 up,
// 1 down, 2 left, 3 right, 4 to 7 the diagonals, and 8 stop, as the D-pad rows show.
TStickCommands PanTilt(int code, int pan, int tilt) {
    TStickCommands c;
    c.Stick = TPanTiltMove{TPanTiltCode(code), pan, tilt};
    return c;
}

TStickCommands Zoom(int code, int speed) {
    TStickCommands c;
    c.Zoom = TZoomMove{TZoomCode(code), speed};
    return c;
}

TStickCommands Focus(int code, int speed) {
    TStickCommands c;
    c.Focus = TFocusMove{TFocusCode(code), speed};
    return c;
}

TStickCommands Dpad(int code) {
    TStickCommands c;
    c.Dpad = TPanTiltCode(code);
    return c;
}

// Wraps a single button command. The preset value is 0 for kinds that carry no number.
TStickCommands Button(TButtonCommand::TKind kind, int preset = 0) {
    TStickCommands c;
    c.Buttons = {{kind, preset}};
    return c;
}
} // namespace

namespace QTest {
// These overloads give QCOMPARE readable text for the expected and actual values on a failure.
// TStickCommands has none, so driver rows fall back to QVERIFY2 with the row index.
template <> char *toString(const TPanTiltMove &m) {
    return qstrdup(QByteArray(QByteArray::number(m.Code) + ' ' + QByteArray::number(m.PanSpeed) +
                              ' ' + QByteArray::number(m.TiltSpeed))
                       .constData());
}
template <> char *toString(const TZoomMove &m) {
    return qstrdup(
        QByteArray(QByteArray::number(m.Code) + ' ' + QByteArray::number(m.Speed)).constData());
}
template <> char *toString(const TAxisMoves &m) {
    return qstrdup(QByteArray("zoom " + QByteArray::number(m.Zoom.Code) + ' ' +
                              QByteArray::number(m.Zoom.Speed) + ", focus " +
                              QByteArray::number(m.Focus.Code) + ' ' +
                              QByteArray::number(m.Focus.Speed))
                       .constData());
}
} // namespace QTest

// From a stick position to the camera's direction and speeds, and from
// successive readings to the commands that go out.
class TestStickMapping : public QObject {
    Q_OBJECT

private slots:
    void panTilt_data();
    void panTilt();
    void zoom_data();
    void zoom();
    void triggers_data();
    void triggers();
    void dpad_data();
    void dpad();
    void driver_data();
    void driver();
    void releaseStopsOnceThenStartsAfresh();
    void cameraButtons_data();
    void cameraButtons();
    void cameraSwitch_data();
    void cameraSwitch();
};

// Pan speeds run from 1 to 24 and tilt speeds from 1 to 20. The fraction past the deadzone is
// scaled over the 23 or 19 steps above 1. An axis that is not moving reports 1, not 0.
void TestStickMapping::panTilt_data() {
    QTest::addColumn<QPointF>("stick");
    QTest::addColumn<int>("deadzone");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<TPanTiltMove>("move");

    QTest::newRow("centre") << QPointF(0, 0) << 15 << false << Stop;
    QTest::newRow("drift inside, diagonal") << QPointF(0.1, -0.1) << 15 << false << Stop;
    // The deadzone is given as a percentage, so 15 means a radius of 0.15. A value exactly on that
    // radius still counts as inside.
    QTest::newRow("on the edge is inside") << QPointF(0.15, 0) << 15 << false << Stop;
    QTest::newRow("just past the edge: slowest")
        << QPointF(0.151, 0) << 15 << false << TPanTiltMove{PanTiltRight, 1, 1};
    QTest::newRow("just past the edge up")
        << QPointF(0, -0.151) << 15 << false << TPanTiltMove{PanTiltUp, 1, 1};
    QTest::newRow("full right") << QPointF(1, 0) << 15 << false
                                << TPanTiltMove{PanTiltRight, 24, 1};
    QTest::newRow("full left") << QPointF(-1, 0) << 15 << false << TPanTiltMove{PanTiltLeft, 24, 1};
    QTest::newRow("full up") << QPointF(0, -1) << 15 << false << TPanTiltMove{PanTiltUp, 1, 20};
    QTest::newRow("full down") << QPointF(0, 1) << 15 << false << TPanTiltMove{PanTiltDown, 1, 20};
    // (0.5 - 0.15) / 0.85 * 23 = 9.47: the ninth step above the slowest.
    QTest::newRow("half right") << QPointF(0.5, 0) << 15 << false
                                << TPanTiltMove{PanTiltRight, 10, 1};
    // In a pure pan sector, the tilt deflection of 0.3 is ignored and tilt stays at 1.
    QTest::newRow("pan sector: tilt jitter is slowest")
        << QPointF(1, -0.3) << 15 << false << TPanTiltMove{PanTiltRight, 24, 1};
    QTest::newRow("tilt sector: pan jitter is slowest")
        << QPointF(0.3, 1) << 15 << false << TPanTiltMove{PanTiltDown, 1, 20};
    // Polar(45, 1) gives about (0.707, -0.707). Pan is (0.707 - 0.15) / 0.85 * 23 + 1 = 16.07,
    // which becomes 16. Tilt is 0.655 * 19 + 1 = 13.45, which becomes 13. So the circular edge
    // never reaches full speed on a diagonal.
    QTest::newRow("round diagonal, full")
        << Polar(45, 1) << 15 << false << TPanTiltMove{PanTiltRightUp, 16, 13};
    // The corner of the square (-1, 1) reaches full travel on both axes, which gives the top
    // speeds 24 and 20.
    QTest::newRow("square corner")
        << QPointF(-1, 1) << 15 << false << TPanTiltMove{PanTiltLeftDown, 24, 20};
    QTest::newRow("diagonal past the edge: slowest")
        << Polar(135, 0.16) << 15 << false << TPanTiltMove{PanTiltLeftUp, 1, 1};
    // Borders between sectors, either side.
    const QList<std::pair<double, int>> sides{{22.4, 3},   {22.6, 5},   {67.4, 5},   {67.6, 0},
                                              {112.4, 0},  {112.6, 4},  {157.4, 4},  {157.6, 2},
                                              {-157.6, 2}, {-157.4, 6}, {-112.6, 6}, {-112.4, 1},
                                              {-67.6, 1},  {-67.4, 7},  {-22.6, 7},  {-22.4, 3}};
    // The sector borders lie at 22.5 degrees plus multiples of 45. Each row's speeds are copied
    // from MapPanTilt itself, so these rows test only the direction code on each side of a border.
    for (const auto &[degrees, code] : sides) {
        const TPanTiltMove move =
            MapPanTilt(Polar(degrees, 1).x(), Polar(degrees, 1).y(), 15, false);
        QTest::addRow("%.1f degrees", degrees)
            << Polar(degrees, 1) << 15 << false
            << TPanTiltMove{TPanTiltCode(code), move.PanSpeed, move.TiltSpeed};
    }
    // Inversion flips only the vertical direction. The speeds are the same as without it.
    QTest::newRow("inverted: stick up tilts down")
        << QPointF(0, -1) << 15 << true << TPanTiltMove{PanTiltDown, 1, 20};
    QTest::newRow("inverted diagonal")
        << QPointF(1, 1) << 15 << true << TPanTiltMove{PanTiltRightUp, 24, 20};
    QTest::newRow("no deadzone: any touch moves")
        << QPointF(0.01, 0) << 0 << false << TPanTiltMove{PanTiltRight, 1, 1};
    QTest::newRow("no deadzone: full")
        << QPointF(1, 0) << 0 << false << TPanTiltMove{PanTiltRight, 24, 1};
    // With a deadzone of 50, the point 0.5 sits on the edge and so still counts as inside.
    QTest::newRow("half deadzone: half is inside") << QPointF(0.5, 0) << 50 << false << Stop;
    // (0.75 - 0.5) / 0.5 * 23 = 11.5, rounded away from zero.
    QTest::newRow("half deadzone: three quarters")
        << QPointF(0.75, 0) << 50 << false << TPanTiltMove{PanTiltRight, 13, 1};
    QTest::newRow("half deadzone: full")
        << QPointF(0, 1) << 50 << false << TPanTiltMove{PanTiltDown, 1, 20};
}

// QCOMPARE can print both moves on a mismatch because of the toString overload above.
void TestStickMapping::panTilt() {
    QFETCH(QPointF, stick);
    QFETCH(int, deadzone);
    QFETCH(bool, invert);
    QFETCH(TPanTiltMove, move);
    QCOMPARE(MapPanTilt(stick.x(), stick.y(), deadzone, invert), move);
}

void TestStickMapping::zoom_data() {
    QTest::addColumn<double>("axis");
    QTest::addColumn<int>("deadzone");
    QTest::addColumn<TZoomMove>("move");
    // Zoom speeds run from 0 to 7, scaled from the distance past the edge. For half out, (0.5 -
    // 0.15) / 0.85 * 7 = 2.88 becomes 3. Positive axis values zoom in.
    QTest::newRow("centre") << 0.0 << 15 << ZoomRest;
    QTest::newRow("drift") << -0.15 << 15 << ZoomRest;
    QTest::newRow("past the edge: speed 0") << 0.16 << 15 << TZoomMove{ZoomIn, 0};
    QTest::newRow("full in") << 1.0 << 15 << TZoomMove{ZoomIn, 7};
    QTest::newRow("full out") << -1.0 << 15 << TZoomMove{ZoomOut, 7};
    QTest::newRow("half out") << -0.5 << 15 << TZoomMove{ZoomOut, 3};
    QTest::newRow("half deadzone: inside") << 0.3 << 50 << ZoomRest;
    // (0.75 - 0.5) / 0.5 * 7 = 3.5, which becomes 4.
    QTest::newRow("half deadzone: three quarters") << 0.75 << 50 << TZoomMove{ZoomIn, 4};
    QTest::newRow("no deadzone") << 0.01 << 0 << TZoomMove{ZoomIn, 0};
}

void TestStickMapping::zoom() {
    QFETCH(double, axis);
    QFETCH(int, deadzone);
    QFETCH(TZoomMove, move);
    QCOMPARE(MapZoom(axis, deadzone), move);
}

// Each trigger does whatever its action string names, such as focus near or far or zoom in or out.
// These rows treat a trigger travel of 0.05 as still at rest.
void TestStickMapping::triggers_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QString>("leftAction");
    QTest::addColumn<QString>("rightAction");
    QTest::addColumn<TAxisMoves>("moves");
    const QString near = u"focusnear"_s;
    const QString far = u"focusfar"_s;
    // A default TAxisMoves is what the rows expect when nothing is to move.
    const TAxisMoves rest;
    const auto focus = [](TFocusCode code, int speed) {
        return TAxisMoves{{}, {code, speed}};
    };
    const auto zoom = [](TZoomCode code, int speed) {
        return TAxisMoves{{code, speed}, {}};
    };

    QTest::newRow("both at rest") << 0.0 << 0.0 << 0.0 << near << far << rest;
    QTest::newRow("resting a little above 0") << 0.0 << 0.04 << 0.05 << near << far << rest;
    QTest::newRow("left just past the edge: slowest near")
        << 0.0 << 0.06 << 0.0 << near << far << focus(FocusNear, 0);
    QTest::newRow("left all the way: fastest near")
        << 0.0 << 1.0 << 0.0 << near << far << focus(FocusNear, 7);
    // (0.5 - 0.05) / 0.95 * 7 = 3.3
    QTest::newRow("right halfway") << 0.0 << 0.0 << 0.5 << near << far << focus(FocusFar, 3);
    // (0.8 - 0.05) / 0.95 * 7 = 5.5
    QTest::newRow("right four fifths") << 0.0 << 0.0 << 0.8 << near << far << focus(FocusFar, 6);
    // The larger trigger travel wins, and its speed is taken from its own travel alone.
    QTest::newRow("the one pulled further decides")
        << 0.0 << 1.0 << 0.5 << near << far << focus(FocusNear, 7);
    // Equal travel on opposing focus triggers gives no focus move.
    QTest::newRow("both all the way: they cancel") << 0.0 << 1.0 << 1.0 << near << far << rest;
    QTest::newRow("zoom axis and focus side by side")
        << 1.0 << 0.0 << 0.5 << near << far << TAxisMoves{{ZoomIn, 7}, {FocusFar, 3}};
    QTest::newRow("left mapped to zoom in")
        << 0.0 << 1.0 << 0.0 << u"zoomin"_s << far << zoom(ZoomIn, 7);
    // A zoom trigger and the zoom axis compete, and the larger deflection decides. Here the
    // trigger at 1.0 beats the axis at 0.5.
    QTest::newRow("zoom-out trigger beyond the zoom axis")
        << 0.5 << 0.0 << 1.0 << near << u"zoomout"_s << zoom(ZoomOut, 7);
    QTest::newRow("zoom axis beyond the zoom-in trigger")
        << -1.0 << 0.5 << 0.0 << u"zoomin"_s << far << zoom(ZoomOut, 7);
    // An empty action, or one that is not an axis action such as a preset, leaves the trigger
    // without any effect here.
    QTest::newRow("unmapped") << 0.0 << 1.0 << 1.0 << QString() << u"preset0"_s << rest;
}

void TestStickMapping::triggers() {
    QFETCH(double, zoom);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QString, leftAction);
    QFETCH(QString, rightAction);
    QFETCH(TAxisMoves, moves);
    QCOMPARE(MapAxes(zoom, left, right, leftAction, rightAction, 15), moves);
}

void TestStickMapping::dpad_data() {
    // The four flags are passed to DpadCode in the order up, down, left, right.
    QTest::addColumn<QList<bool>>("held"); // up, down, left, right
    QTest::addColumn<int>("code");
    QTest::newRow("none") << QList<bool>{false, false, false, false} << 8;
    QTest::newRow("up") << QList<bool>{true, false, false, false} << 0;
    QTest::newRow("down") << QList<bool>{false, true, false, false} << 1;
    QTest::newRow("left") << QList<bool>{false, false, true, false} << 2;
    QTest::newRow("right") << QList<bool>{false, false, false, true} << 3;
    QTest::newRow("up left") << QList<bool>{true, false, true, false} << 4;
    QTest::newRow("up right") << QList<bool>{true, false, false, true} << 5;
    QTest::newRow("down left") << QList<bool>{false, true, true, false} << 6;
    QTest::newRow("down right") << QList<bool>{false, true, false, true} << 7;
    // Opposite arrows cancel each other, so up and down together give 8, no move.
    QTest::newRow("up and down") << QList<bool>{true, true, false, false} << 8;
    // Up and down cancel, which leaves only right and so code 3.
    QTest::newRow("all but left") << QList<bool>{true, true, false, true} << 3;
}

void TestStickMapping::dpad() {
    QFETCH(QList<bool>, held);
    QFETCH(int, code);
    QCOMPARE(int(DpadCode(held[0], held[1], held[2], held[3])), code);
}

// Each row feeds its readings in order to one fresh driver. Position i of the commands list is
// what Update must return for reading i, and an empty TStickCommands means nothing is sent.
void TestStickMapping::driver_data() {
    QTest::addColumn<TReadings>("readings");
    QTest::addColumn<TCommandsList>("commands");
    using K = TButtonCommand::TKind;
    const TStickCommands none;

    QTest::newRow("drift inside the deadzone sends nothing")
        << TReadings{Stick(0.1, 0), Stick(-0.12, 0.05), Stick(0, 0.14), Stick(0.02, 0.02, 0.1)}
        << TCommandsList{none, none, none, none};
    // At 0.99 the pan speed is still 24, so nothing is sent. At 0.1 the stick is inside the
    // deadzone, so one stop goes out as code 8. The centred reading after that sends nothing more.
    QTest::newRow("move, same step, next step, stop once")
        << TReadings{Stick(1, 0), Stick(0.99, 0.01), Stick(0.5, 0), Stick(0.1, 0), Stick(0, 0)}
        << TCommandsList{PanTilt(3, 24, 1), none, PanTilt(3, 10, 1), PanTilt(8, 1, 1), none};
    QTest::newRow("tilt jitter in a pan sector sends nothing")
        << TReadings{Stick(1, 0), Stick(1, 0.2), Stick(1, -0.3)}
        << TCommandsList{PanTilt(3, 24, 1), none, none};
    // At 0.99 the zoom speed is still 7. At 0.05 the axis is at rest and a stop with code 2 is
    // sent once. At 0.1 it is still at rest, so nothing follows.
    QTest::newRow("zoom moves and stops on its own")
        << TReadings{Stick(0, 0, 1), Stick(0, 0, 0.99), Stick(0, 0, 0.05), Stick(0, 0, 0.1)}
        << TCommandsList{Zoom(0, 7), none, Zoom(2, 0), none};
    // A travel of 0.52 gives (0.47 / 0.95) * 7 = 3.46, which is the same speed 3, so nothing is
    // sent. A travel of 0.03 is at rest and sends the focus stop, code 2.
    QTest::newRow("trigger focuses, steps, stops once")
        << TReadings{Triggers(0.5, 0),  Triggers(0.52, 0), Triggers(1, 0),
                     Triggers(0.03, 0), Triggers(0, 0),    Triggers(0, 1)}
        << TCommandsList{Focus(0, 3), none, Focus(0, 7), Focus(2, 0), none, Focus(1, 7)};
    // A default-constructed reading stands for the pad being gone. It stops pan-tilt and zoom
    // together in one command, and a second such reading sends nothing.
    QTest::newRow("unplugged while moving stops once")
        << TReadings{Stick(0, -1, -1), TControllerState{}, TControllerState{}}
        << TCommandsList{[] {
                             TStickCommands c = PanTilt(0, 1, 20);
                             c.Zoom = TZoomMove{ZoomOut, 7};
                             return c;
                         }(),
                         [] {
                             TStickCommands c = PanTilt(8, 1, 1);
                             c.Zoom = TZoomMove{};
                             return c;
                         }(),
                         none};
    // D-pad arrows go out as a direction code of their own, separate from the stick. Letting go
    // sends 8 once.
    QTest::newRow("D-pad like the pad's arrows")
        << TReadings{Buttons({u"dpup"_s}), Buttons({u"dpup"_s, u"dpright"_s}), Buttons({}),
                     Buttons({})}
        << TCommandsList{Dpad(0), Dpad(5), Dpad(8), none};
    // Presets fire on the press edge only, so holding a button does not repeat it. The rows map
    // "a" to preset 0 and "rightshoulder" to preset 5.
    QTest::newRow("presets on press, once while held")
        << TReadings{Buttons({u"a"_s}), Buttons({u"a"_s}), Buttons({}),
                     Buttons({u"rightshoulder"_s})}
        << TCommandsList{Button(K::GotoPreset, 0), none, none, Button(K::GotoPreset, 5)};
    // Pressing "back" alone sends nothing. While it is held, the next press stores instead of
    // recalling. Once "back" is released, "y" still being held does not fire again.
    QTest::newRow("back held stores")
        << TReadings{Buttons({u"back"_s}), Buttons({u"back"_s, u"y"_s}), Buttons({u"y"_s})}
        << TCommandsList{none, Button(K::StorePreset, 3), none};
    QTest::newRow("start goes home")
        << TReadings{Buttons({u"start"_s})} << TCommandsList{Button(K::Home)};
    QTest::newRow("stick clicks step through the cameras")
        << TReadings{Buttons({u"leftstick"_s}), Buttons({u"leftstick"_s}), Buttons({}),
                     Buttons({u"rightstick"_s})}
        << TCommandsList{Button(K::PreviousCamera), none, none, Button(K::NextCamera)};
    // "buttonN" recalls preset N for N from 0 to 9. "button10" has no default action.
    QTest::newRow("plain joystick buttons, no store")
        << TReadings{Buttons({u"button9"_s}), Buttons({u"button9"_s, u"button0"_s}),
                     Buttons({u"button10"_s})}
        << TCommandsList{Button(K::GotoPreset, 9), Button(K::GotoPreset, 0), none};
}

// The size is checked first so that indexing both lists in the loop stays in range. QVERIFY2
// carries the row index because TStickCommands cannot be printed.
void TestStickMapping::driver() {
    QFETCH(TReadings, readings);
    QFETCH(TCommandsList, commands);
    TStickDriver driver;
    TCommandsList sent;
    for (const TControllerState &reading : readings)
        sent.append(driver.Update(reading));
    QCOMPARE(sent.size(), commands.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QVERIFY2(sent[i] == commands[i], QByteArray::number(i).constData());
    }
}

// Release stops everything that is moving, but unlike ReleaseUntilRest it does not make the inputs
// wait for rest before acting again.
void TestStickMapping::releaseStopsOnceThenStartsAfresh() {
    TStickSettings settings;
    // An action mapped to "store" makes that button act like "back" as a store modifier.
    settings.Actions.insert(u"button1"_s, u"store"_s);
    TStickDriver driver(settings);
    driver.Update(Stick(-1, 0, 0, {u"dpdown"_s}));
    TStickCommands stops = PanTilt(8, 1, 1);
    stops.Dpad = PanTiltStop;
    // The stick was fully left and the D-pad was down, so one command carries both the pan-tilt
    // stop and the D-pad stop. The second Release finds nothing left to stop.
    QVERIFY(driver.Release() == stops);
    QVERIFY(driver.Release().IsEmpty());
    // The stick still deflected moves again at its next reading.
    QVERIFY(driver.Update(Stick(-1, 0)) == PanTilt(2, 24, 1));
    // A mapped store button stores on a plain joystick too.
    QVERIFY(driver.Update(Stick(-1, 0, 0, {u"button1"_s})).IsEmpty());
    QVERIFY(driver.Update(Stick(-1, 0, 0, {u"button1"_s, u"button2"_s})) ==
            Button(TButtonCommand::TKind::StorePreset, 2));
}

// Any button can be mapped to a camera action. "cameraN" accepts N from 1 to 16 and selects the
// zero-based camera N - 1. Any other suffix maps to nothing.
void TestStickMapping::cameraButtons_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<TButtonCommand>>("commands");
    using K = TButtonCommand::TKind;
    QTest::newRow("first") << u"camera1"_s << QList<TButtonCommand>{{K::SelectCamera, 0}};
    QTest::newRow("last") << u"camera16"_s << QList<TButtonCommand>{{K::SelectCamera, 15}};
    QTest::newRow("next") << u"nextcamera"_s << QList<TButtonCommand>{{K::NextCamera, 0}};
    QTest::newRow("previous") << u"previouscamera"_s
                              << QList<TButtonCommand>{{K::PreviousCamera, 0}};
    QTest::newRow("none before the first") << u"camera0"_s << QList<TButtonCommand>{};
    QTest::newRow("none past the last") << u"camera17"_s << QList<TButtonCommand>{};
    QTest::newRow("no number") << u"camera"_s << QList<TButtonCommand>{};
    QTest::newRow("not a number") << u"camerax"_s << QList<TButtonCommand>{};
    // Preset actions stop at 9, so "preset10" yields no command.
    QTest::newRow("presets end at 9") << u"preset10"_s << QList<TButtonCommand>{};
}

void TestStickMapping::cameraButtons() {
    QFETCH(QString, action);
    QFETCH(QList<TButtonCommand>, commands);
    TStickSettings settings;
    settings.Actions.insert(u"guide"_s, action);
    TStickDriver driver(settings);
    // Held "store" has no say over a camera button.
    QVERIFY(driver.Update(Buttons({u"back"_s})).IsEmpty());
    QVERIFY(driver.Update(Buttons({u"back"_s, u"guide"_s})).Buttons == commands);
}

// Each row drives the inputs, switches with ReleaseUntilRest, checks the stops that come back, and
// then checks the output for the readings that follow the switch.
void TestStickMapping::cameraSwitch_data() {
    QTest::addColumn<TReadings>("before");
    QTest::addColumn<TStickCommands>("stops");
    QTest::addColumn<TReadings>("after");
    QTest::addColumn<TCommandsList>("commands");
    const TStickCommands none;
    TStickCommands bothStops = PanTilt(8, 1, 1);
    bothStops.Zoom = TZoomMove{};

    // After the switch, the deflected stick stays silent, even when its direction or speed
    // changes, until it has been inside the deadzone once. At 0.1 it has, and at -1 it moves the
    // new camera.
    QTest::newRow("deflected stick: silent until it has been at rest")
        << TReadings{Stick(1, 0)} << PanTilt(8, 1, 1)
        << TReadings{Stick(1, 0), Stick(0.5, 0), Stick(0, -1), Stick(0.1, 0), Stick(-1, 0)}
        << TCommandsList{none, none, none, none, PanTilt(2, 24, 1)};
    QTest::newRow("zoom axis likewise")
        << TReadings{Stick(0, 0, 1)} << Zoom(2, 0)
        << TReadings{Stick(0, 0, 0.5), Stick(0, 0, -0.1), Stick(0, 0, -1)}
        << TCommandsList{none, none, Zoom(1, 7)};
    // Pan-tilt and zoom each wait for their own rest. The stick centred at the first reading, so
    // the up move goes out at the second. Zoom goes out only after its axis has passed through 0.
    QTest::newRow("each group comes to rest on its own")
        << TReadings{Stick(1, 0, 1)} << bothStops
        << TReadings{Stick(0, 0, 1), Stick(0, -1, 1), Stick(0, -1, 0), Stick(0, -1, -1)}
        << TCommandsList{none, PanTilt(0, 1, 20), none, Zoom(1, 7)};
    // The last reading before the switch was at rest, so there is nothing to stop and nothing to
    // wait for.
    QTest::newRow("a stick already at rest moves the new camera at once")
        << TReadings{Stick(1, 0, 1), Stick(0, 0, 0)} << none << TReadings{Stick(0, 1, -1)}
        << TCommandsList{[] {
               TStickCommands c = PanTilt(1, 1, 20);
               c.Zoom = TZoomMove{ZoomOut, 7};
               return c;
           }()};
    // The focus stop is returned at the switch. After that, neither trigger acts until both have
    // been at rest together.
    QTest::newRow("trigger held: focus stop, silent until released")
        << TReadings{Triggers(0.6, 0)} << Focus(2, 0)
        << TReadings{Triggers(1, 0), Triggers(0, 1), Triggers(0, 0), Triggers(0, 1)}
        << TCommandsList{none, none, none, Focus(1, 7)};
    QTest::newRow("D-pad held: nothing until released and pressed again")
        << TReadings{Buttons({u"dpup"_s})} << Dpad(8)
        << TReadings{Buttons({u"dpup"_s}), Buttons({u"dpup"_s, u"dpleft"_s}), Buttons({}),
                     Buttons({u"dpleft"_s})}
        << TCommandsList{none, none, none, Dpad(2)};
    // A button still held from before the switch is not taken as a new press. It acts only after
    // it has been released and pressed again.
    QTest::newRow("a button held across does not act again")
        << TReadings{Buttons({u"a"_s})} << none
        << TReadings{Buttons({u"a"_s}), Buttons({}), Buttons({u"a"_s})}
        << TCommandsList{none, none, Button(TButtonCommand::TKind::GotoPreset, 0)};
    // A default reading with no pad does not count as rest, so the stick must still come back to
    // centre before it can move again.
    QTest::newRow("unplugged while held: still silent until rest")
        << TReadings{Stick(1, 0)} << PanTilt(8, 1, 1)
        << TReadings{TControllerState{}, Stick(1, 0), Stick(0, 0), Stick(1, 0)}
        << TCommandsList{none, none, none, PanTilt(3, 24, 1)};
}

// The "before" readings only set up state. Their own output is not checked, only the stops and
// what follows.
void TestStickMapping::cameraSwitch() {
    QFETCH(TReadings, before);
    QFETCH(TStickCommands, stops);
    QFETCH(TReadings, after);
    QFETCH(TCommandsList, commands);
    TStickDriver driver;
    for (const TControllerState &reading : before)
        driver.Update(reading);
    // ReleaseUntilRest returns stops only for the groups that were moving, and nothing for groups
    // already at rest.
    QVERIFY(driver.ReleaseUntilRest() == stops);
    // A second switch before the next reading has nothing more to stop.
    QVERIFY(driver.ReleaseUntilRest().IsEmpty());
    QCOMPARE(after.size(), commands.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        QVERIFY2(driver.Update(after[i]) == commands[i], QByteArray::number(i).constData());
}

// The tests need no application object. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_APPLESS_MAIN(TestStickMapping)
#include "tst_stickmapping.moc"
