/*
 * Checks how keys steer the camera: KeyAction maps a key code and its modifiers to an action kind
 * and index, and TKeySteering tracks which keys are held. Press and Release take the key, the
 * modifiers, a third number and an auto-repeat flag. A first press returns the action with a Held
 * number, nonzero for a held pan-tilt key and 0 for Home; auto-repeat events here return nothing,
 * and the matching release returns the same number. IsHeld asks whether a key is still held, and
 * ReleaseAll forgets every held key.
 */
#include "keysteering.h"

#include <QTest>

// Lets TKeyAction serve as a QTest column type.
Q_DECLARE_METATYPE(TKeyAction)

namespace {

// Qt sets this modifier on events from the numeric keypad; it is what tells keypad keys from
// main-block ones in these rows.
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// Short builders for the three held kinds; the number is the index within the kind, as
// keyStandsFor_data lays it out.
TKeyAction PanTilt(int code) {
    return {TKeyAction::PanTilt, code};
}

TKeyAction Zoom(int code) {
    return {TKeyAction::Zoom, code};
}

TKeyAction Focus(int code) {
    return {TKeyAction::Focus, code};
}

} // namespace

class TestKeySteering : public QObject {
    Q_OBJECT

private slots:
    void keyStandsFor_data();
    void keyStandsFor();
    void holdRepeatRelease();
    void secondKeyIsAnInputOfItsOwn();
    void keysOfBothGroups();
    void releaseWithoutModifiers();
    void releaseAllForgetsHeldKeys();
    void numLockToggledWhileHeld();
};

// Each keypad entry adds two rows: the digit code Qt reports with NumLock on and the navigation
// code it reports with NumLock off, both carrying the keypad modifier and both giving the same
// action. Row names subtract Qt::Key_0 from the digit code, so Qt::Key_8 gives keypad 8.
void TestKeySteering::keyStandsFor_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<TKeyAction>("action");

    const struct {
        int numLockOn;
        int numLockOff;
        TKeyAction action;
    } keypad[] = {{Qt::Key_8, Qt::Key_Up, PanTilt(0)},
                  {Qt::Key_2, Qt::Key_Down, PanTilt(1)},
                  {Qt::Key_4, Qt::Key_Left, PanTilt(2)},
                  {Qt::Key_6, Qt::Key_Right, PanTilt(3)},
                  {Qt::Key_7, Qt::Key_Home, PanTilt(4)},
                  {Qt::Key_9, Qt::Key_PageUp, PanTilt(5)},
                  {Qt::Key_1, Qt::Key_End, PanTilt(6)},
                  {Qt::Key_3, Qt::Key_PageDown, PanTilt(7)},
                  {Qt::Key_5, Qt::Key_Clear, {TKeyAction::Home, 0}}};
    for (const auto &entry : keypad) {
        QTest::addRow("keypad %d", entry.numLockOn - Qt::Key_0)
            << entry.numLockOn << Keypad << entry.action;
        QTest::addRow("keypad %d without NumLock", entry.numLockOn - Qt::Key_0)
            << entry.numLockOff << Keypad << entry.action;
    }
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << Keypad << Zoom(0);
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << Keypad << Zoom(1);
    // With NumLock on or off alike.
    QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << Keypad << Focus(0);
    QTest::newRow("keypad /") << int(Qt::Key_Slash) << Keypad << Focus(1);
    // Keypad 0 and Enter map to the empty action, whereas main-block 0 selects preset 0.
    QTest::newRow("keypad 0") << int(Qt::Key_0) << Keypad << TKeyAction();
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Keypad << TKeyAction();
    // Ctrl with the four arrows steers like the keypad, but Ctrl+Home does not.
    QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier)
                             << PanTilt(0);
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << PanTilt(3);
    QTest::newRow("plain arrow") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << TKeyAction();
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << TKeyAction();
    // Plus, asterisk and slash from the main block map to nothing; only their keypad versions zoom
    // or focus.
    QTest::newRow("main-block +") << int(Qt::Key_Plus) << Qt::KeyboardModifiers() << TKeyAction();
    QTest::newRow("main-block *") << int(Qt::Key_Asterisk)
                                  << Qt::KeyboardModifiers(Qt::ShiftModifier) << TKeyAction();
    QTest::newRow("main-block /") << int(Qt::Key_Slash) << Qt::KeyboardModifiers() << TKeyAction();
    // Main-block digits select presets by value; Shift does not hinder this, but Alt does.
    QTest::newRow("digit 0") << int(Qt::Key_0) << Qt::KeyboardModifiers()
                             << TKeyAction{TKeyAction::Preset, 0};
    QTest::newRow("digit 9 with Shift")
        << int(Qt::Key_9) << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << TKeyAction{TKeyAction::Preset, 9};
    QTest::newRow("Alt+digit") << int(Qt::Key_3) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << TKeyAction();
    const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
    // Ctrl with 1 to 9 selects the camera at the digit minus one, so Ctrl+9 gives 8; Ctrl+0
    // selects no camera.
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << TKeyAction{TKeyAction::SelectCamera, 0};
    QTest::newRow("Ctrl+9") << int(Qt::Key_9) << ctrl << TKeyAction{TKeyAction::SelectCamera, 8};
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << TKeyAction();
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl
                               << TKeyAction{TKeyAction::PreviousCamera, 0};
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl
                               << TKeyAction{TKeyAction::NextCamera, 0};
    // Only Ctrl alone with P asks for a preset number; adding Shift or dropping Ctrl gives
    // nothing.
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << TKeyAction{TKeyAction::PresetNumber, 0};
    QTest::newRow("Ctrl+Shift+P") << int(Qt::Key_P) << (ctrl | Qt::ShiftModifier) << TKeyAction();
    QTest::newRow("P") << int(Qt::Key_P) << Qt::KeyboardModifiers() << TKeyAction();
    // NumLock off: keypad 9 and 3 with Ctrl still move.
    QTest::newRow("Ctrl+keypad PgUp")
        << int(Qt::Key_PageUp) << (ctrl | Qt::KeypadModifier) << PanTilt(5);
    // With the keypad modifier present, the keypad meaning wins over Ctrl's: keypad 1 pans to
    // index 6 instead of selecting camera 0.
    QTest::newRow("Ctrl+keypad 1") << int(Qt::Key_1) << (ctrl | Qt::KeypadModifier) << PanTilt(6);
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << TKeyAction();
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << TKeyAction();
}

void TestKeySteering::keyStandsFor() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(TKeyAction, action);
    QCOMPARE(KeyAction(key, modifiers), action);
}

// The expected TPress takes its Held from the result itself, since only the action and a nonzero
// number are pinned. Each auto-repeat cycle sends a release and a press flagged true, and both
// must return nothing so the held movement is neither stopped nor restarted. The last line shows
// that an auto-repeated press of a key that is not held gives nothing, though Key_4 without
// modifiers would be a preset.
void TestKeySteering::holdRepeatRelease() {
    TKeySteering steering;
    const auto press = steering.Press(Qt::Key_8, Keypad, 0, false);
    QCOMPARE(press, (TKeySteering::TPress{PanTilt(0), press->Held}));
    QVERIFY(press->Held != 0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(steering.Release(Qt::Key_8, Keypad, 0, true), std::nullopt);
        QCOMPARE(steering.Press(Qt::Key_8, Keypad, 0, true), std::nullopt);
    }
    // A second press of a held key (a lost release) is no new key.
    QCOMPARE(steering.Press(Qt::Key_8, Keypad, 0, false), std::nullopt);
    QCOMPARE(steering.Release(Qt::Key_8, Keypad, 0, false), press->Held);
    // Once released, the key is no longer held, so a second release gives nothing.
    QCOMPARE(steering.Release(Qt::Key_8, Keypad, 0, false), std::nullopt);
    // Home and presets are not held: their releases let go of nothing.
    QCOMPARE(steering.Press(Qt::Key_5, Keypad, 0, false),
             (TKeySteering::TPress{{TKeyAction::Home, 0}, 0}));
    QCOMPARE(steering.Release(Qt::Key_5, Keypad, 0, false), std::nullopt);
    QCOMPARE(steering.Press(Qt::Key_4, {}, 0, true), std::nullopt);
}

// Releases come in the reverse of the press order, and the key pressed first stays held after the
// other is let go.
void TestKeySteering::secondKeyIsAnInputOfItsOwn() {
    // Two held keys are two inputs, told apart by their numbers.
    TKeySteering steering;
    const auto left = steering.Press(Qt::Key_4, Keypad, 0, false);
    const auto up = steering.Press(Qt::Key_8, Keypad, 0, false);
    QCOMPARE(left->Action, PanTilt(2));
    QCOMPARE(up->Action, PanTilt(0));
    QVERIFY(left->Held != up->Held);
    QCOMPARE(steering.Release(Qt::Key_8, Keypad, 0, false), up->Held);
    QVERIFY(steering.IsHeld(Qt::Key_4, Keypad, 0));
    QCOMPARE(steering.Release(Qt::Key_4, Keypad, 0, false), left->Held);
}

// A pan-tilt, a zoom and a focus key held at once get three different numbers, and each release
// returns its own.
void TestKeySteering::keysOfBothGroups() {
    TKeySteering steering;
    const auto right = steering.Press(Qt::Key_6, Keypad, 0, false);
    const auto in = steering.Press(Qt::Key_Plus, Keypad, 0, false);
    QCOMPARE(right->Action, PanTilt(3));
    QCOMPARE(in->Action, Zoom(0));
    // Focus keys are held like the zoom's, through their auto-repeat.
    const auto near = steering.Press(Qt::Key_Asterisk, Keypad, 0, false);
    QCOMPARE(near->Action, Focus(0));
    QCOMPARE(steering.Release(Qt::Key_Asterisk, Keypad, 0, true), std::nullopt);
    QCOMPARE(steering.Press(Qt::Key_Asterisk, Keypad, 0, true), std::nullopt);
    QVERIFY(near->Held != in->Held && near->Held != right->Held);
    QCOMPARE(steering.Release(Qt::Key_6, Keypad, 0, false), right->Held);
    QCOMPARE(steering.Release(Qt::Key_Plus, Keypad, 0, false), in->Held);
    QCOMPARE(steering.Release(Qt::Key_Asterisk, Keypad, 0, false), near->Held);
}

// Pressed with Ctrl and released with no modifiers, the key is still found; a release carrying the
// keypad modifier is not matched to it.
void TestKeySteering::releaseWithoutModifiers() {
    // Ctrl let go of before the arrow; the keypad's Up is a key of its own.
    TKeySteering steering;
    const auto up = steering.Press(Qt::Key_Up, Qt::ControlModifier, 0, false);
    QCOMPARE(up->Action, PanTilt(0));
    QVERIFY(!steering.IsHeld(Qt::Key_Up, Keypad, 0));
    QCOMPARE(steering.Release(Qt::Key_Up, Keypad, 0, false), std::nullopt);
    QCOMPARE(steering.Release(Qt::Key_Up, {}, 0, false), up->Held);
}

// ReleaseAll returns no numbers; after it the key is not held, its release gives nothing, and
// pressing it again returns a fresh TPress.
void TestKeySteering::releaseAllForgetsHeldKeys() {
    TKeySteering steering;
    steering.Press(Qt::Key_Minus, Keypad, 0, false);
    steering.Press(Qt::Key_7, Keypad, 0, false);
    steering.ReleaseAll();
    QVERIFY(!steering.IsHeld(Qt::Key_7, Keypad, 0));
    QCOMPARE(steering.Release(Qt::Key_7, Keypad, 0, false), std::nullopt);
    // Pressed again, it is a new key.
    QVERIFY(steering.Press(Qt::Key_7, Keypad, 0, false));
}

// All four calls pass the same nonzero third argument. Pressing Key_Left with it, repeated or not,
// counts as the held Key_4, and releasing Key_Left returns Key_4's number and leaves Key_4 no
// longer held.
void TestKeySteering::numLockToggledWhileHeld() {
    // Keypad 4 pressed with NumLock on, released with it off: the same physical key.
    TKeySteering steering;
    const auto left = steering.Press(Qt::Key_4, Keypad, 83, false);
    QCOMPARE(left->Action, PanTilt(2));
    QCOMPARE(steering.Press(Qt::Key_Left, Keypad, 83, true), std::nullopt);
    QCOMPARE(steering.Press(Qt::Key_Left, Keypad, 83, false), std::nullopt);
    QCOMPARE(steering.Release(Qt::Key_Left, Keypad, 83, false), left->Held);
    QVERIFY(!steering.IsHeld(Qt::Key_4, Keypad, 83));
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestKeySteering)
#include "tst_keysteering.moc"
