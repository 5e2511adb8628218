// Storing presets from the window, steering it from the keyboard, and the
// camera link it shows.

#include "application.h"
#include "config.h"
#include "fleet.h"
#include "formMain.h"
#include "formSettings.h"
#include "i18n.h"
#include "padbutton.h"
#include "station.h"
#include "uitestsupport.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the main window through a test harness and checks the exact camera commands that mouse
// clicks, context menus and keyboard events produce, along with the status bar and the camera link
// label. Each test writes a config, starts the form, acts through the window or through SendKey,
// and compares H->Targets() or H->Commands() with paths built from Cmd. Held moves follow fixed
// rules: a press sends a move, auto-repeat sends nothing, and a release sends a stop only once
// nothing else holds that group. Most waits pair WaitForTargets with a short pause, so that a
// stray later command still fails the comparison.
const QString Cmd = CommandPrefix;

// As the platform delivers a key: through the application, so that its
// filters see it, to the widget that has the focus.
// scanCode is the physical key, 0 where the platform gives none.
void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat = false,
             quint32 scanCode = 0) {
    // Keys go to the focus widget, so every caller sets the focus first; a failed check here
    // returns only from this helper, and the failure is already recorded for the calling test.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    // The two zeros are the native virtual key and native modifiers, and the text is empty, so
    // only the Qt key, the modifiers, the scan code and the repeat flag tell the window what was
    // pressed.
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

// The open context menu's store entry, before the picture's separator and two entries.
QAction *MenuEntry() {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // Returns null until the active popup is a menu with exactly four actions, so the polling
    // checks that call it wait until the menu is both open and fully built.
    if (!menu || menu->actions().size() != 4)
        return nullptr;
    return menu->actions().first();
}

} // namespace

class TestSteering : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rightClickStores_data();
    void rightClickStores();
    void contextMenuKeyStores();
    void storeShownOnceAnswered_data();
    void storeShownOnceAnswered();
    void recoveryClearsTheOldFailure_data();
    void recoveryClearsTheOldFailure();
    void keyHoldsAndStops_data();
    void keyHoldsAndStops();
    void keysAndPadHeldTogether_data();
    void keysAndPadHeldTogether();
    void numLockToggledWhileHeld();
    void deactivatedMidHoldStopsOnce_data();
    void deactivatedMidHoldStopsOnce();
    void keypadFiveGoesHome();
    void digitsRecallEnabledPresets();
    void activationKeysHoldThePad_data();
    void activationKeysHoldThePad();
    void activationKeysRecallAPreset();
    void cameraLinkFollowsTheCamera();
    void lampAskedFromTheFirstFrame_data();
    void lampAskedFromTheFirstFrame();
    void failureNamesItsCamera();
    void failureOfAGoneAddressCleared_data();
    void failureOfAGoneAddressCleared();

private:
    // Rebuilt for every test by init and released by cleanup, so no config, form or fake camera
    // state passes from one test to the next.
    std::unique_ptr<TMainFormHarness> H;
};

void TestSteering::init() {
    H = std::make_unique<TMainFormHarness>();
    // German is the default; tests that compare English text write language=en into the config
    // rather than relying on this.
    CurrentLanguage = lngDE;
}

void TestSteering::cleanup() {
    // A menu left open by a failed test is closed here, so it cannot take the keys or clicks of
    // the next test.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // The form goes before the dialog check, so any text recorded while it shuts down also counts
    // against the test.
    H->Form.reset();
    // Any dialog shown during the test fails it, with every recorded text, one per line, as the
    // message.
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestSteering::rightClickStores_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("entry");
    // The name holds "&", quotes and "%" so that the menu text shows each one literally in every
    // language.
    QTest::newRow("en") << "en"_ba << u"Store current position as R&&D \"%\""_s;
    QTest::newRow("de") << "de"_ba << u"Aktuelle Position als R&&D \"%\" speichern"_s;
    QTest::newRow("pl") << "pl"_ba
                        << u"Zapisz bie\u017c\u0105c\u0105 pozycj\u0119 jako R&&D \"%\""_s;
}

void TestSteering::rightClickStores() {
    QFETCH(QByteArray, language);
    QFETCH(QString, entry);
    // With preset 0 disabled the button list starts at preset 1, so index 3 is preset 4, which the
    // tag check confirms.
    QVERIFY(H->WriteConfig("[ui]\nlanguage=" + language +
                           "\n[preset0]\nenabled=0\n[preset4]\nname=R&D \"%\"\n"));
    QVERIFY(H->Start());
    QPushButton *button = H->PresetButtons().at(3);
    QCOMPARE(button->property("tag").toInt(), 4);
    // Through the window, so that the platform's right click becomes a context menu.
    const QPoint at = button->mapTo(H->Form.get(), button->rect().center());
    // Form coordinates at the window handle, because a click sent straight to the button would
    // skip the platform's context-menu step.
    QTest::mouseClick(H->Form->windowHandle(), Qt::RightButton, {}, at);
    QTRY_VERIFY(MenuEntry());
    QAction *store = MenuEntry();
    // Doubled "&" in the entry's text is what shows as one.
    QCOMPARE(store->text(), entry);
    // Opening the menu sends nothing; only triggering the entry talks to the camera.
    QVERIFY(H->Targets().isEmpty());
    store->trigger();
    QVERIFY(H->WaitForTargets(1));
    // A left click still recalls.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(H->WaitForCommands(2));
    // Store, then recall, both of preset 4: the context menu does not change what a left click
    // does.
    QCOMPARE(H->Commands(), QStringList({Cmd + u"posset&4"_s, Cmd + u"poscall&4"_s}));
}

void TestSteering::contextMenuKeyStores() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    // In the default config every preset is enabled, so index 7 is preset 7.
    QPushButton *button = H->PresetButtons().at(7);
    button->setFocus();
    // The platform turns the context-menu key into this event for the focus.
    const QPoint centre = button->rect().center();
    // The Keyboard reason, as the context-menu key gives, with the button's centre as both local
    // and global point.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(QApplication::focusWidget(), &key);
    QTRY_VERIFY(MenuEntry());
    // Down makes the first entry, the store, current, and Return triggers it.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    QVERIFY(H->WaitForTargets(1));
    // The pause lets any second command arrive before the comparison, so exactly one store is
    // required.
    QTest::qWait(100);
    QCOMPARE(H->Commands(), QStringList({Cmd + u"posset&7"_s}));
    // Choosing an entry closes the menu.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestSteering::storeShownOnceAnswered_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // a pattern
    QTest::newRow("200") << 200 << u"^Preset 3 stored$"_s;
    // An error line starts with the time as hh:mm:ss.
    QTest::newRow("500") << 500 << u"^\\d\\d:\\d\\d:\\d\\d Unexpected response status code: 500$"_s;
}

void TestSteering::storeShownOnceAnswered() {
    QFETCH(int, status);
    QFETCH(QString, shown);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    // The store's answer comes after 400 ms, so at 200 ms the status bar must still be empty.
    H->Camera.queueAnswer(TFakeAnswer::status(status).after(std::chrono::milliseconds(400)));
    // The picture that follows a store comes late, so its line does not hide this one yet.
    H->Camera.queueAnswer(TFakeAnswer::status(404).after(std::chrono::milliseconds(1500)));
    QPushButton *button = H->PresetButtons().at(3);
    const QPoint at = button->mapTo(H->Form.get(), button->rect().center());
    QTest::mouseClick(H->Form->windowHandle(), Qt::RightButton, {}, at);
    QTRY_VERIFY(MenuEntry());
    MenuEntry()->trigger();
    QVERIFY(H->WaitForTargets(1));
    auto *bar = H->Control<QStatusBar>(u"sbStatus"_s);
    // Not before the camera has answered.
    QTest::qWait(200);
    QCOMPARE(bar->currentMessage(), QString());
    // Three seconds leaves room for the 400 ms answer while the late 404 of the picture, due at
    // 1500 ms, has not yet replaced the line.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->currentMessage().isEmpty(), 3000);
    QVERIFY2(QRegularExpression(shown).match(bar->currentMessage()).hasMatch(),
             qPrintable(bar->currentMessage()));
    // A store the camera took brings its picture along.
    QStringList sent{Cmd + u"posset&3"_s};
    // Only a store answered with 200 fetches the picture; a 500 sends nothing after the store.
    if (status == 200)
        sent.append(u"/snapshot.jpg"_s);
    QTRY_COMPARE(H->Targets(), sent);
}

void TestSteering::recoveryClearsTheOldFailure_data() {
    // Any status counts as an answer for the link label, so both rows show "Camera answering".
    QTest::addColumn<int>("status"); // of the answer that brings the camera back
    QTest::addColumn<QString>("shown");
    QTest::newRow("200") << 200 << QString();
    QTest::newRow("404 after it stays") << 404 << u"Unexpected response status code: 404"_s;
}

void TestSteering::recoveryClearsTheOldFailure() {
    QFETCH(int, status);
    QFETCH(QString, shown);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    auto *bar = H->Control<QStatusBar>(u"sbStatus"_s);
    auto *link = H->Control<QLabel>(u"lblLink"_s);
    // The fake camera drops the connection before a status line, which shows as a socket read
    // error.
    H->Camera.queueAnswer(TFakeAnswer::close());
    QTest::mouseClick(H->PresetButtons().at(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().endsWith(u"Error reading data from socket"_s),
                             3000);
    H->Camera.queueAnswer(TFakeAnswer::status(status));
    QTest::mouseClick(H->PresetButtons().at(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(link->text(), u"Camera answering"_s, 1000);
    // A 200 clears the old failure and it stays cleared for over a second, tooltip included.
    if (shown.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), QString(), 1000);
        QTest::qWait(1200);
        QCOMPARE(bar->currentMessage(), QString());
        QCOMPARE(bar->toolTip(), QString());
    } else {
        // A 404 replaces the old failure with its own line rather than clearing it.
        QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().endsWith(shown), 3000);
    }
    // Both recalls reach the camera: the failure of the first does not block the second.
    QCOMPARE(H->Targets(), QStringList({Cmd + u"poscall&0"_s, Cmd + u"poscall&1"_s}));
}

void TestSteering::keyHoldsAndStops_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("stop");

    // Pan and tilt commands carry "&3&2", zoom and focus "&2", and every group has its own stop.
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const QString panTiltStop = u"ptzstop&3&2"_s;
    QTest::newRow("keypad 8 on a pad button")
        << u"btnMoveDown"_s << int(Qt::Key_8) << keypad << u"up&3&2"_s << panTiltStop;
    // Without NumLock the keypad's 2 arrives as Down with the keypad modifier and still tilts
    // down; the focus widgets vary to show that no control swallows the keys.
    QTest::newRow("keypad 2 without NumLock")
        << u"chkFast"_s << int(Qt::Key_Down) << keypad << u"down&3&2"_s << panTiltStop;
    QTest::newRow("keypad 7 on the settings button")
        << u"btnSettings"_s << int(Qt::Key_7) << keypad << u"leftup&3&2"_s << panTiltStop;
    QTest::newRow("keypad 3 without NumLock")
        << u"btnZoomIn"_s << int(Qt::Key_PageDown) << keypad << u"rightdown&3&2"_s << panTiltStop;
    // The only row without the keypad modifier: Ctrl plus an arrow pans as the keypad does.
    QTest::newRow("Ctrl+Left") << u"btnSettings"_s << int(Qt::Key_Left)
                               << Qt::KeyboardModifiers(Qt::ControlModifier) << u"left&3&2"_s
                               << panTiltStop;
    QTest::newRow("keypad +") << u"btnMoveUp"_s << int(Qt::Key_Plus) << keypad << u"zoomin&2"_s
                              << u"zoomstop&2"_s;
    QTest::newRow("keypad -") << u"chkFast"_s << int(Qt::Key_Minus) << keypad << u"zoomout&2"_s
                              << u"zoomstop&2"_s;
    QTest::newRow("keypad *") << u"btnFocusFar"_s << int(Qt::Key_Asterisk) << keypad
                              << u"focusin&2"_s << u"focusstop&2"_s;
    QTest::newRow("keypad /") << u"btnSettings"_s << int(Qt::Key_Slash) << keypad << u"focusout&2"_s
                              << u"focusstop&2"_s;
}

void TestSteering::keyHoldsAndStops() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, move);
    QFETCH(QString, stop);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    H->Control<QWidget>(focus)->setFocus();
    // A single press sends the move at once.
    SendKey(QEvent::KeyPress, key, modifiers);
    // The platform's auto-repeat: release and press again, marked as repeats.
    for (int repeat = 0; repeat < 5; ++repeat) {
        SendKey(QEvent::KeyRelease, key, modifiers, true);
        SendKey(QEvent::KeyPress, key, modifiers, true);
    }
    QVERIFY(H->WaitForTargets(1));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList{Cmd + move});
    // Ctrl may be let go of first; the arrow's release still stops.
    SendKey(QEvent::KeyRelease, key, modifiers & Qt::KeypadModifier);
    QVERIFY(H->WaitForTargets(2));
    QTest::qWait(100);
    QCOMPARE(H->Targets(), QStringList({Cmd + move, Cmd + stop}));
}

void TestSteering::keysAndPadHeldTogether_data() {
    // Steps: "+key" / "-key" a keypad key pressed / released, "+btnX" / "-btnX"
    // the left mouse button on a pad button. Then what the camera was told.
    QTest::addColumn<QStringList>("steps");
    // Pan and tilt combine all held directions into one command, opposite directions take the one
    // pressed last, and zoom and focus take the newest holder and fall back to the older one on
    // its release.
    QTest::addColumn<QStringList>("sent");
    // Left and up held give leftup; letting go of up falls back to left, and letting go of left
    // stops.
    QTest::newRow("up released while left still held")
        << QStringList{u"+4"_s, u"+8"_s, u"-8"_s, u"-4"_s}
        << QStringList{u"left&3&2"_s, u"leftup&3&2"_s, u"left&3&2"_s, u"ptzstop&3&2"_s};
    QTest::newRow("left released first, then up")
        << QStringList{u"+4"_s, u"+8"_s, u"-4"_s, u"-8"_s}
        << QStringList{u"left&3&2"_s, u"leftup&3&2"_s, u"up&3&2"_s, u"ptzstop&3&2"_s};
    QTest::newRow("opposite keys: the one pressed last")
        << QStringList{u"+4"_s, u"+6"_s, u"-6"_s, u"-4"_s}
        << QStringList{u"left&3&2"_s, u"right&3&2"_s, u"left&3&2"_s, u"ptzstop&3&2"_s};
    QTest::newRow("key tapped while the mouse holds right")
        << QStringList{u"+btnMoveRight"_s, u"+8"_s, u"-8"_s, u"-btnMoveRight"_s}
        << QStringList{u"right&3&2"_s, u"rightup&3&2"_s, u"right&3&2"_s, u"ptzstop&3&2"_s};
    // Key and mouse asking for the same direction add nothing: one move, and the stop only when
    // both have let go.
    QTest::newRow("same direction on key and mouse: one move, one stop")
        << QStringList{u"+btnMoveRight"_s, u"+6"_s, u"-6"_s, u"-btnMoveRight"_s}
        << QStringList{u"right&3&2"_s, u"ptzstop&3&2"_s};
    QTest::newRow("mouse let go of first, the key still holds")
        << QStringList{u"+btnMoveUp"_s, u"+6"_s, u"-btnMoveUp"_s, u"-6"_s}
        << QStringList{u"up&3&2"_s, u"rightup&3&2"_s, u"right&3&2"_s, u"ptzstop&3&2"_s};
    QTest::newRow("zoom: newest wins, then back")
        << QStringList{u"+btnZoomIn"_s, u"+-"_s, u"--"_s, u"-btnZoomIn"_s}
        << QStringList{u"zoomin&2"_s, u"zoomout&2"_s, u"zoomin&2"_s, u"zoomstop&2"_s};
    // Pan-tilt and zoom are separate groups: releasing left leaves up while the zoom runs, and
    // each group sends its own stop.
    QTest::newRow("groups apart") << QStringList{u"+4"_s, u"+8"_s, u"++"_s,
                                                 u"-4"_s, u"-+"_s, u"-8"_s}
                                  << QStringList{u"left&3&2"_s, u"leftup&3&2"_s, u"zoomin&2"_s,
                                                 u"up&3&2"_s,   u"zoomstop&2"_s, u"ptzstop&3&2"_s};
    // The button sends focusout and the key focusin; letting go of the older button sends nothing
    // while the key still holds, then one stop.
    QTest::newRow("focus: key and button, newest wins, one stop")
        << QStringList{u"+btnFocusFar"_s, u"+*"_s, u"-btnFocusFar"_s, u"-*"_s}
        << QStringList{u"focusout&2"_s, u"focusin&2"_s, u"focusstop&2"_s};
    QTest::newRow("focus beside zoom: each stops on its own")
        << QStringList{u"++"_s, u"+/"_s, u"-+"_s, u"-/"_s}
        << QStringList{u"zoomin&2"_s, u"focusout&2"_s, u"zoomstop&2"_s, u"focusstop&2"_s};
}

void TestSteering::keysAndPadHeldTogether() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    // The character after "+" or "-" names the keypad key; every key is sent with the keypad
    // modifier.
    const QHash<QChar, int> keypad = {
        {u'4', Qt::Key_4},     {u'6', Qt::Key_6},        {u'8', Qt::Key_8},    {u'+', Qt::Key_Plus},
        {u'-', Qt::Key_Minus}, {u'*', Qt::Key_Asterisk}, {u'/', Qt::Key_Slash}};
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    // Focus on the settings button, so keys reach no pad button and only the shortcut handling can
    // act on them.
    H->Control<QWidget>(u"btnSettings"_s)->setFocus();
    for (const QString &step : steps) {
        const bool press = step.startsWith(u'+');
        const QString what = step.mid(1);
        // Steps naming a button act on the pad button with the left mouse button; all others are
        // keys.
        if (what.startsWith(u"btn"_s)) {
            auto *button = H->Control<TPadButton>(what);
            if (press)
                QTest::mousePress(button, Qt::LeftButton);
            else
                QTest::mouseRelease(button, Qt::LeftButton);
        } else {
            SendKey(press ? QEvent::KeyPress : QEvent::KeyRelease, keypad.value(what.at(0)),
                    Qt::KeypadModifier);
        }
    }
    // Expected paths are built with the prefix so the data rows stay short.
    QStringList expected;
    for (const QString &command : sent)
        expected.append(Cmd + command);
    QVERIFY(H->WaitForTargets(expected.size()));
    QTest::qWait(100);
    QCOMPARE(H->Targets(), expected);
}

void TestSteering::numLockToggledWhileHeld() {
    // Keypad 4 pressed with NumLock on and released with it off, as
    // xdotool does: the release comes as keypad Left, the same physical key.
    const quint32 keypad4 = 83;
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    H->Control<QWidget>(u"btnMoveLeft"_s)->setFocus();
    SendKey(QEvent::KeyPress, Qt::Key_4, Qt::KeypadModifier, false, keypad4);
    // This press, with NumLock now off, is the same physical key again and must not start a second
    // move.
    SendKey(QEvent::KeyPress, Qt::Key_Left, Qt::KeypadModifier, false, keypad4);
    // The release comes as Left and still stops the hold that the 4 started.
    SendKey(QEvent::KeyRelease, Qt::Key_Left, Qt::KeypadModifier, false, keypad4);
    QVERIFY(H->WaitForTargets(2));
    QTest::qWait(100);
    QCOMPARE(H->Targets(), QStringList({Cmd + u"left&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
}

void TestSteering::deactivatedMidHoldStopsOnce_data() {
    QTest::addColumn<bool>("mouseToo");
    QTest::newRow("key") << false;
    QTest::newRow("key and mouse button on the same group") << true;
}

void TestSteering::deactivatedMidHoldStopsOnce() {
    QFETCH(bool, mouseToo);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *right = H->Control<TPadButton>(u"btnMoveRight"_s);
    right->setFocus();
    // When the mouse holds right too, the key adds a second holder to the same group.
    if (mouseToo)
        QTest::mousePress(right, Qt::LeftButton);
    SendKey(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier);
    // Activating another window deactivates the main one, which must stop every hold on its own.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The key adds nothing to the mouse's move: one move either way.
    const QStringList moves{Cmd + u"right&3&2"_s};
    // One move and one stop in both rows; the deactivation ends the mouse's hold too.
    QVERIFY(H->WaitForTargets(moves.size() + 1));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), moves + QStringList{Cmd + u"ptzstop&3&2"_s});
    // The releases that come after all send nothing more, wherever they land.
    other.setFocus();
    // Sent straight to the other window, as the release of a key whose hold has already ended.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_6, Qt::KeypadModifier);
    QApplication::sendEvent(&other, &release);
    if (mouseToo)
        QTest::mouseRelease(right, Qt::LeftButton);
    QTest::qWait(200);
    // The late releases, key and mouse, add nothing after the stop already sent.
    QCOMPARE(H->Targets().size(), moves.size() + 1);
}

void TestSteering::keypadFiveGoesHome() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    H->PresetButtons().at(0)->setFocus();
    // Keypad 5 sends home at once; its repeat sends nothing, and its release no stop.
    SendKey(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
    SendKey(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, true);
    SendKey(QEvent::KeyRelease, Qt::Key_5, Qt::KeypadModifier);
    // Without NumLock keypad 5 arrives as Clear and goes home as well, giving two homes in all.
    SendKey(QEvent::KeyPress, Qt::Key_Clear, Qt::KeypadModifier);
    SendKey(QEvent::KeyRelease, Qt::Key_Clear, Qt::KeypadModifier);
    QVERIFY(H->WaitForTargets(2));
    QTest::qWait(100);
    QCOMPARE(H->Targets(), QStringList({Cmd + u"home"_s, Cmd + u"home"_s}));
}

void TestSteering::digitsRecallEnabledPresets() {
    QByteArray presets;
    for (int i = 0; i < 10; ++i)
        presets +=
            "[preset" + QByteArray::number(i) + "]\nenabled=" + (i == 2 || i == 7 ? "1\n" : "0\n");
    QVERIFY(H->WriteConfig(presets));
    QVERIFY(H->Start());
    H->Control<QWidget>(u"btnMoveUp"_s)->setFocus();
    // Of 3, 7, 0 and 2, the disabled 3 and 0 send nothing, so only poscall&7 and poscall&2 follow
    // in order.
    for (const int key : {Qt::Key_3, Qt::Key_7, Qt::Key_0, Qt::Key_2}) {
        SendKey(QEvent::KeyPress, key, {});
        SendKey(QEvent::KeyRelease, key, {});
    }
    // A keypad digit is a direction, not a preset.
    SendKey(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier);
    SendKey(QEvent::KeyRelease, Qt::Key_2, Qt::KeypadModifier);
    QVERIFY(H->WaitForTargets(4));
    QTest::qWait(100);
    QCOMPARE(H->Targets(), QStringList({Cmd + u"poscall&7"_s, Cmd + u"poscall&2"_s,
                                        Cmd + u"down&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
}

void TestSteering::activationKeysHoldThePad_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // When true, the focus moves to the settings button before the release.
    QTest::addColumn<bool>("focusLeaves"); // instead of the release
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("stop");
    const Qt::KeyboardModifiers none;
    const QString panTiltStop = u"ptzstop&3&2"_s;
    // Space, Return and keypad Enter hold a pad button as a mouse press does.
    QTest::newRow("Space on a diagonal") << u"btnMoveLeftUp"_s << int(Qt::Key_Space) << none
                                         << false << u"leftup&3&2"_s << panTiltStop;
    QTest::newRow("Return on zoom out") << u"btnZoomOut"_s << int(Qt::Key_Return) << none << false
                                        << u"zoomout&2"_s << u"zoomstop&2"_s;
    QTest::newRow("keypad Enter on focus near")
        << u"btnFocusNear"_s << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
        << false << u"focusin&2"_s << u"focusstop&2"_s;
    QTest::newRow("Space, then the focus leaves")
        << u"btnMoveRightDown"_s << int(Qt::Key_Space) << none << true << u"rightdown&3&2"_s
        << panTiltStop;
}

void TestSteering::activationKeysHoldThePad() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, focusLeaves);
    QFETCH(QString, move);
    QFETCH(QString, stop);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *pad = H->Control<TPadButton>(button);
    pad->setFocus();
    SendKey(QEvent::KeyPress, key, modifiers);
    // The press alone puts the button down, before any command is checked.
    QVERIFY(pad->isDown());
    // The platform's auto-repeat sends nothing more.
    for (int repeat = 0; repeat < 5; ++repeat) {
        SendKey(QEvent::KeyRelease, key, modifiers, true);
        SendKey(QEvent::KeyPress, key, modifiers, true);
    }
    QVERIFY(H->WaitForTargets(1));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList{Cmd + move});
    if (focusLeaves)
        H->Control<QWidget>(u"btnSettings"_s)->setFocus();
    // The release lands wherever the focus is by now.
    SendKey(QEvent::KeyRelease, key, modifiers);
    // The pad is up again whichever widget took the release.
    QVERIFY(!pad->isDown());
    QVERIFY(H->WaitForTargets(2));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList({Cmd + move, Cmd + stop}));
    // The release on the settings button opens no settings dialog, since that button was never
    // pressed.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSteering::activationKeysRecallAPreset() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    QPushButton *preset = H->PresetButtons().at(5);
    preset->setFocus();
    // Space on a preset button recalls it once, press and release together.
    QTest::keyClick(preset, Qt::Key_Space);
    QVERIFY(H->WaitForTargets(1));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList({Cmd + u"poscall&5"_s}));
}

void TestSteering::cameraLinkFollowsTheCamera() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    auto *link = H->Control<QLabel>(u"lblLink"_s);
    // Before any request the link says that nothing has been tried.
    QCOMPARE(link->text(), u"Not yet tried"_s);
    QPushButton *preset = H->PresetButtons().at(0);
    QTest::mouseClick(preset, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(link->text(), u"Camera answering"_s, 1000);

    // Broken before a status line twice: the time of the first stays.
    H->Camera.queueAnswer(TFakeAnswer::close());
    H->Camera.queueAnswer(TFakeAnswer::close());
    QTest::mouseClick(preset, Qt::LeftButton);
    const QRegularExpression noAnswer(u"^No answer since \\d\\d:\\d\\d:\\d\\d$"_s);
    QTRY_VERIFY_WITH_TIMEOUT(noAnswer.match(link->text()).hasMatch(), 1000);
    // The wait goes past a second, so a new time would differ from the stored one; the link
    // keeping its text shows the first failure's time stays.
    const QString since = link->text();
    QTest::qWait(1100);
    QTest::mouseClick(preset, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(3));
    QTest::qWait(500);
    QCOMPARE(link->text(), since);

    // Back: shown within a second even while the operator keeps moving the mouse.
    QTest::mouseClick(preset, Qt::LeftButton);
    QElapsedTimer busy;
    busy.start();
    // The mouse moves one pixel back and forth every 20 ms, and the link must still update within
    // the second.
    while (link->text() != u"Camera answering" && busy.elapsed() < 1000) {
        QTest::mouseMove(H->Form.get(), QPoint(10 + busy.elapsed() % 2, 10));
        QTest::qWait(20);
    }
    QCOMPARE(link->text(), u"Camera answering"_s);

    // OK with a new host: untried again at once.
    TFakeCamera other;
    // The handler runs once the settings dialog opens modally on the next click, giving the host
    // of a second fake camera and pressing OK.
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        dialog->findChild<QLineEdit *>(u"edCameraHost"_s)->setText(other.host());
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    // Checked as soon as the dialog is closed, before any request to the new host.
    QCOMPARE(link->text(), u"Not yet tried"_s);
    SetLanguage(lngPL);
    // The link text follows a change of language.
    QCOMPARE(link->text(), u"Jeszcze nie pr\u00f3bowano"_s);
}

void TestSteering::lampAskedFromTheFirstFrame_data() {
    // A second camera with no host keeps the default host beside camera 1.
    QTest::addColumn<QByteArray>("cameras"); // after camera 1 at the fake camera
    QTest::addColumn<bool>("factoryBeside");
    QTest::newRow("one camera") << QByteArray() << false;
    QTest::newRow("beside the factory address") << "[camera2]\nname=Two\n"_ba << true;
}

void TestSteering::lampAskedFromTheFirstFrame() {
    QFETCH(QByteArray, cameras);
    QFETCH(bool, factoryBeside);
    QVERIFY(H->WriteConfig(cameras + "[ui]\nlanguage=en\n"));
    // The session and form are built by hand here instead of through Start, so the check covers
    // the form's own first steps.
    TSession session = OpenSession(JoystickDeviceOnMachine);
    QCOMPARE(session.Fleet->Count(), factoryBeside ? 2 : 1);
    // Station 1 is the second camera, the one with no host in the config.
    TCamera *factory = factoryBeside ? &session.Fleet->Station(1).Camera() : nullptr;
    QVERIFY(!factory || factory->Host() == DefaultCameraHost);
    H->Form = std::make_unique<TMainForm>(std::move(session), nullptr);
    QVERIFY(ShowUntilPainted(*H->Form));
    // The factory address has nothing to ask, now or later: its first question
    // would be due only seconds after the construction, long after this.
    if (factory) {
        // The default host gets no probe: an empty URL and no time set.
        const TCamera::TProbeTurn turn = factory->NextProbe();
        QVERIFY(turn.Url.isEmpty());
        QVERIFY(!turn.At);
    }
    // Without any press.
    QTRY_COMPARE_WITH_TIMEOUT(H->Control<QLabel>(u"lblLink"_s)->text(), u"Camera answering"_s,
                              4000);
    QVERIFY(!H->Camera.requests().isEmpty());
    // The probe reaches the fake camera, yet no command is among the targets.
    QCOMPARE(H->Targets(), QStringList());
}

void TestSteering::failureNamesItsCamera() {
    TFakeCamera second;
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() + "\n[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    auto *bar = H->Control<QStatusBar>(u"sbStatus"_s);
    H->Camera.queueAnswer(TFakeAnswer::close());
    QTest::mouseClick(H->PresetButtons().at(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().endsWith(u"Error reading data from socket"_s),
                             3000);
    const QString shown = bar->currentMessage();
    // Named while its camera is selected, and still after the switch.
    QVERIFY2(shown.startsWith(u"Camera 1: "_s), qPrintable(shown));
    QTest::mouseClick(H->Form->findChild<QPushButton *>(u"btnCamera2"_s), Qt::LeftButton);
    // After switching to camera 2 the line stays unchanged for over a second, and the switch sends
    // camera 2 nothing.
    QTest::qWait(1200);
    QCOMPARE(bar->currentMessage(), shown);
    QCOMPARE(TargetsOf(second), QStringList());
}

void TestSteering::failureOfAGoneAddressCleared_data() {
    QTest::addColumn<bool>("removed"); // else its address changed
    QTest::newRow("address changed") << false;
    QTest::newRow("camera removed") << true;
}

void TestSteering::failureOfAGoneAddressCleared() {
    QFETCH(bool, removed);
    TFakeCamera second;
    TFakeCamera other;
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() +
                           "\n[cameras]\nselected=2\n[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    auto *bar = H->Control<QStatusBar>(u"sbStatus"_s);
    // Two failures: the second line is still to come when the address goes.
    second.queueAnswer(TFakeAnswer::close());
    second.queueAnswer(TFakeAnswer::close());
    QTest::mouseClick(H->PresetButtons().at(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().endsWith(u"Error reading data from socket"_s),
                             3000);
    QTest::mouseClick(H->PresetButtons().at(1), Qt::LeftButton);
    // Both requests have reached camera 2 before the settings change.
    QTRY_COMPARE_WITH_TIMEOUT(TargetsOf(second).size(), 2, 3000);
    QTest::qWait(100);
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        // Row 1 of the list is camera 2, the one whose failures are on show.
        dialog->findChild<QListWidget *>(u"lstCameras"_s)->setCurrentRow(1);
        if (removed)
            QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnCameraRemove"_s),
                              Qt::LeftButton);
        else
            dialog->findChild<QLineEdit *>(u"edCameraHost"_s)->setText(other.host());
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    // Changing or removing the address clears its failure at once, tooltip included.
    QCOMPARE(bar->currentMessage(), QString());
    QCOMPARE(bar->toolTip(), QString());
    QTest::qWait(1200);
    // The pending second failure of the old address does not bring the line back, and the new host
    // is sent nothing.
    QCOMPARE(bar->currentMessage(), QString());
    QCOMPARE(TargetsOf(other), QStringList());
}

int main(int argc, char **argv) {
    // The application object is created first, before the test object and before qExec runs each
    // slot with init and cleanup around it.
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestSteering test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_steering.moc"
