/*
 * Qt Test suite for the main camera-control window, driven through a fresh TMainFormHarness that
 * each test gets in init. A test usually writes a config file through the harness, starts the
 * window, acts on its controls with QTest mouse and key events, and then checks three things: the
 * command strings recorded by the harness (always Cmd followed by the command), the window's
 * geometry and layout, and the config file written back. cleanup destroys the form before the
 * harness and fails a test that leaves any dialog text unhandled. The anonymous-namespace helpers
 * measure whether a control is whole, how many rows the camera bar takes and how many presets are
 * fully in view.
 */
#include "application.h"
#include "fakecamera.h"
#include "formMain.h"
#include "formSettings.h"
#include "i18n.h"
#include "linklamp.h"
#include "padbutton.h"
#include "presetbutton.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

#include <memory>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every expected command is this prefix plus the command text, e.g. Cmd + "poscall&7".
const QString Cmd = CommandPrefix;

// Every control of the window by name, the pad's first.
const QStringList PadNames = {u"btnMoveLeftUp"_s,   u"btnMoveUp"_s,   u"btnMoveRightUp"_s,
                              u"btnMoveLeft"_s,     u"btnHome"_s,     u"btnMoveRight"_s,
                              u"btnMoveLeftDown"_s, u"btnMoveDown"_s, u"btnMoveRightDown"_s,
                              u"btnZoomIn"_s,       u"btnZoomOut"_s,  u"btnFocusNear"_s,
                              u"btnFocusFar"_s};
// Checked together with PadNames in smallestWindowKeepsEveryControlWhole; the pad's own size is
// checked only for PadNames.
const QStringList OtherControls = {u"lblPresets"_s, u"sbPresets"_s,   u"btnSettings"_s,
                                   u"chkFast"_s,    u"lblLinkLamp"_s, u"lblLink"_s};

// Where the control is not whole: outside the window, cut by a parent or
// smaller than it needs to show itself.
QString Clipped(const QWidget *control) {
    // Returns an empty string when the control is whole, otherwise the first reason found, checked
    // in the order below.
    const QWidget *window = control->window();
    // The control's rectangle in the window's coordinates, so it can be compared with
    // window->rect(), whose origin is (0, 0).
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!window->rect().contains(inWindow))
        return u"outside the window"_s;
    // Walks from the control up to the window, testing the control's rectangle in each ancestor's
    // coordinates; the first ancestor that does not contain it is named in the result.
    for (const QWidget *inner = control; inner != window; inner = inner->parentWidget()) {
        const QWidget *outer = inner->parentWidget();
        if (!outer->rect().contains(QRect(control->mapTo(outer, QPoint(0, 0)), control->size())))
            return u"cut by "_s + outer->objectName();
    }
    // Bounded by the maximum size, so a control whose maximum is below its size hint is not
    // reported as too small.
    const QSize needed = control->minimumSizeHint().boundedTo(control->maximumSize());
    if (control->width() < needed.width() || control->height() < needed.height())
        return u"too small"_s;
    return {};
}

// The rows the camera bar's buttons take.
int CameraRows(const QWidget &form) {
    // Each distinct y of a camera button counts as one row: three buttons on one line give 1, no
    // visible buttons give 0.
    QSet<int> rows;
    for (const QPushButton *button : form.findChildren<QPushButton *>()) {
        // isVisibleTo judges visibility relative to the form, so a button is counted whether or
        // not the form itself is shown.
        if (button->objectName().startsWith(u"btnCamera"_s) && button->isVisibleTo(&form))
            rows.insert(button->mapTo(&form, QPoint(0, 0)).y());
    }
    return int(rows.size());
}

// The preset buttons seen whole in the list's viewport.
int PresetsSeen(const TMainFormHarness &h) {
    // The preset list is the scroll area named sbPresets; buttons are measured against its
    // viewport, not the area's frame.
    auto *area = h.Control<QScrollArea>(u"sbPresets"_s);
    int seen = 0;
    for (const QPushButton *button : h.PresetButtons()) {
        const QRect shown(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
        // A button only partly scrolled into view does not count.
        if (area->viewport()->rect().contains(shown))
            ++seen;
    }
    return seen;
}

} // namespace

// One test object whose slots Qt Test runs in declaration order, each between init and cleanup;
// the *_data slots supply rows for the slot of the same name.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStart();
    void startTimeAfterTheFirstFrame();
    void startTimeWhenClosedBeforeTheFirstFrame();
    void maximizedOnly();
    void storedBounds_data();
    void storedBounds();
    void saveGeometry_data();
    void saveGeometry();
    void presetButtons_data();
    void presetButtons();
    void presetClickSendsItsIndex();
    void longNameElidedInItsOwnButton_data();
    void longNameElidedInItsOwnButton();
    void pressHoldRelease_data();
    void pressHoldRelease();
    void releaseAwayFromTheButton_data();
    void releaseAwayFromTheButton();
    void keyboard();
    void newestErrorLine();
    void notSentLineInTheWindowsLanguage_data();
    void notSentLineInTheWindowsLanguage();
    void fastBetweenPresses();
    void stopWhenReleaseCannotCome_data();
    void stopWhenReleaseCannotCome();
    void languageChangeRelabels();
    void closingSendsWhatIsQueued();
    void closingIsBoundedForASilentCamera();
    void firstStartCentredOnAnyScreen();
    void refusedFileReportedOnceWindowWorks_data();
    void refusedFileReportedOnceWindowWorks();
    void smallestWindowKeepsEveryControlWhole();
    void enlargedWindowGrowsPadAndColumns();
    void presetBadges_data();
    void presetBadges();
    void padNamedInTheLanguage_data();
    void padNamedInTheLanguage();
    void homeButtonSendsHomeOnce();
    void padSpeedsFromTheFile_data();
    void padSpeedsFromTheFile();
    void firstWindowHoldsCamerasAndPresets_data();
    void firstWindowHoldsCamerasAndPresets();

private:
    // Recreated in init and destroyed in cleanup, so no test sees another's form, fake camera or
    // config home.
    std::unique_ptr<TMainFormHarness> H;
};

void TestMainForm::init() {
    H = std::make_unique<TMainFormHarness>();
    // Set to German before each start, so a test can see the start choose the language itself
    // (firstStart expects English afterwards).
    CurrentLanguage = lngDE;
}

void TestMainForm::cleanup() {
    // The form goes first: closing it can still write the config and raise dialogs, and those must
    // happen before the check below.
    H->Form.reset();
    // Any dialog text that a test did not clear fails that test;
    // refusedFileReportedOnceWindowWorks clears its one expected text itself.
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestMainForm::firstStart() {
    // No configuration at all: nothing may be pressed, the host is the built-in one.
    // The test environment gives an English system language.
    QVERIFY(H->Start());
    // Even with no configuration at all, starting creates the file.
    QVERIFY(QFile::exists(H->Home.ConfigFile()));
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    QVERIFY2(text.startsWith("[stats]\nlastRun="), text.constData());
    // Two newlines: one ends the section header and one ends the lastRun line, so nothing else was
    // written.
    QCOMPARE(text.count('\n'), 2);

    // In the middle of the screen, not at the layout's place in its corner.
    QCOMPARE(H->Form->geometry(), QRect(735, 376, 450, 328));
    QVERIFY(!H->Form->isMaximized());
    QCOMPARE(CurrentLanguage, lngEN);
    QCOMPARE(
        H->PresetCaptions(),
        QStringList({u"Preset 0"_s, u"Preset 1"_s, u"Preset 2"_s, u"Preset 3"_s, u"Preset 4"_s,
                     u"Preset 5"_s, u"Preset 6"_s, u"Preset 7"_s, u"Preset 8"_s, u"Preset 9"_s}));
    QVERIFY(!H->Control<QCheckBox>(u"chkFast"_s)->isChecked());
    QVERIFY(H->Control<QStatusBar>(u"sbStatus"_s)->currentMessage().isEmpty());
    QCOMPARE(H->Form->windowTitle(), u"Camera control"_s);
    QCOMPARE(H->Control<QPushButton>(u"btnSettings"_s)->text(), u"Settings\u2026"_s);
    // Destroying the window stores its position, so the config file can be checked for it on the
    // next line.
    H->Form.reset();
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[ui.mainform]\nleft=735\ntop=376\n"));
}

void TestMainForm::startTimeAfterTheFirstFrame() {
    QVERIFY(H->WriteConfig());
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    H->Form = std::make_unique<TMainForm>();
    // Nothing is written before the window is up ...
    QCOMPARE(ReadFile(H->Home.ConfigFile()), before);
    // TPaintWatch sets Seen once the form is painted, which marks the first frame.
    TPaintWatch paint(H->Form.get());
    H->Form->show();
    QVERIFY(QTest::qWaitFor([&] { return paint.Seen; }));
    // ... and the start time right after its first frame.
    QTRY_VERIFY(ReadFile(H->Home.ConfigFile()).contains("[stats]\nlastRun="));
}

void TestMainForm::startTimeWhenClosedBeforeTheFirstFrame() {
    QVERIFY(H->WriteConfig());
    H->Form = std::make_unique<TMainForm>();
    // Destroyed without ever being shown.
    H->Form.reset();
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    QVERIFY2(text.contains("[stats]\nlastRun="), text.constData());
    // before the geometry, as when it is written at the start.
    QVERIFY(text.indexOf("lastRun=") < text.indexOf("[ui.mainform]"));
}

void TestMainForm::maximizedOnly() {
    QVERIFY(H->WriteConfig("[ui.mainform]\nmaximized=1\n"));
    QVERIFY(H->Start());
    QVERIFY(H->Form->isMaximized());
    H->Form->showNormal();
    // 1470 + 450 = 1920 and 752 + 328 = 1080, so the normal bounds put the window's bottom-right
    // corner at the screen's.
    QTRY_COMPARE(H->Form->geometry(), QRect(1470, 752, 450, 328));
}

// Rows pair a stored [ui.mainform] body with the geometry expected after start, and say whether
// the window must come up maximized.
void TestMainForm::storedBounds_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("maximized");

    // The layout's bounds, moved so that the whole top edge is on the screen.
    const QRect layout(1470, 752, 450, 328);
    QTest::newRow("on screen") << QByteArray("left=100\ntop=50\nwidth=600\nheight=400\n")
                               << QRect(100, 50, 600, 400) << false;
    // A stored width of 99 is refused and the layout's width 450 is used; 100 is the smallest
    // width kept.
    QTest::newRow("width 99") << QByteArray("left=100\ntop=50\nwidth=99\nheight=400\n")
                              << QRect(100, 50, 450, 400) << false;
    // storedBounds then expands the expected size to the window's minimum, so this row checks that
    // the value is accepted, not that the window is 100 wide.
    QTest::newRow("width 100") << QByteArray("left=100\ntop=50\nwidth=100\nheight=400\n")
                               << QRect(100, 50, 100, 400) << false;
    QTest::newRow("unreadable width") << QByteArray("left=100\ntop=50\nwidth=abc\nheight=400\n")
                                      << QRect(100, 50, 450, 400) << false;
    QTest::newRow("only left") << QByteArray("left=300\n") << QRect(300, 815, 450, 328) << false;
    // The window spans x -600 to -1, with no column on screen, so the layout bounds are used; the
    // maximized flag is still honoured.
    QTest::newRow("touching the left edge")
        << QByteArray("left=-600\ntop=50\nwidth=600\nheight=400\nmaximized=1\n") << layout << true;
    // Starts at x = 1920, the first column past a 1920-wide screen, so again the layout bounds are
    // used.
    QTest::newRow("touching the right edge")
        << QByteArray("left=1920\ntop=50\nwidth=600\nheight=400\n") << layout << false;
    QTest::newRow("monitor no longer there")
        << QByteArray("left=2500\ntop=50\nwidth=600\nheight=400\n") << layout << false;
    // Moved to the screen's edge, where the offscreen platform then keeps its 2 px
    // frame on the screen, as a window manager would.
    QTest::newRow("a sliver on screen")
        << QByteArray("left=-400\ntop=-300\nwidth=450\nheight=328\n") << QRect(2, 2, 450, 328)
        << false;
    QTest::newRow("top edge on screen, bottom off")
        << QByteArray("left=100\ntop=900\nwidth=450\nheight=328\n") << QRect(100, 900, 450, 328)
        << false;
    // The size is clamped to the screen and the window is moved to (2, 2), where the platform's
    // frame fits.
    QTest::newRow("size at the int limit")
        << QByteArray("left=0\ntop=0\nwidth=2147483647\nheight=2147483647\n")
        << QRect(2, 2, 1920, 1080) << false;
    QTest::newRow("larger than the monitor")
        << QByteArray("left=100\ntop=50\nwidth=7000\nheight=4000\n") << QRect(2, 2, 1920, 1080)
        << false;
    // Only the too-wide axis is clamped: x goes to 2 and width to 1920, while top 50 and height
    // 400 stay.
    QTest::newRow("left 100, width at the int limit")
        << QByteArray("left=100\ntop=50\nwidth=2147483647\nheight=400\n") << QRect(2, 50, 1920, 400)
        << false;
    QTest::newRow("larger than the monitor, maximized")
        << QByteArray("left=100\ntop=50\nwidth=7000\nheight=4000\nmaximized=1\n")
        << QRect(2, 2, 1920, 1080) << true;
}

void TestMainForm::storedBounds() {
    QFETCH(QByteArray, stored);
    QFETCH(QRect, expected);
    QFETCH(bool, maximized);
    // The rows give only the keys, so the section header is prepended here.
    QVERIFY(H->WriteConfig("[ui.mainform]\n" + stored));
    QVERIFY(H->Start());
    QCOMPARE(H->Form->isMaximized(), maximized);
    // Restoring the window shows the normal bounds the stored values produced, which are the
    // bounds compared below.
    if (maximized)
        H->Form->showNormal();
    // No stored size shrinks the window below the size its controls need.
    expected.setSize(expected.size().expandedTo(H->Form->minimumSize()));
    // Polled because the platform can apply the geometry after pending window events.
    QTRY_COMPARE(H->Form->geometry(), expected);
}

void TestMainForm::saveGeometry_data() {
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<QByteArray>("maximized");
    QTest::newRow("normal") << Qt::WindowNoState << QByteArray("0");
    QTest::newRow("maximized") << Qt::WindowMaximized << QByteArray("1");
    // A minimized window is stored as not maximized.
    QTest::newRow("minimized") << Qt::WindowMinimized << QByteArray("0");
}

void TestMainForm::saveGeometry() {
    QFETCH(Qt::WindowState, state);
    QFETCH(QByteArray, maximized);
    QVERIFY(H->WriteConfig("[ui.mainform]\nleft=120\ntop=80\nwidth=500\nheight=360\n"));
    QVERIFY(H->Start());
    H->Form->setWindowState(state);
    QTRY_COMPARE(H->Form->windowState(), Qt::WindowStates(state));
    H->Form.reset();
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    // In every state the stored normal bounds 120, 80, 500, 360 are written back unchanged; only
    // the maximized flag follows the state.
    const QByteArray expected =
        "[ui.mainform]\nleft=120\ntop=80\nwidth=500\nheight=360\nmaximized=" + maximized + "\n";
    QVERIFY2(text.contains(expected), text.constData());
}

void TestMainForm::presetButtons_data() {
    QTest::addColumn<QByteArray>("presets");
    QTest::addColumn<QStringList>("captions");

    QByteArray onlyTwoAndSeven;
    QByteArray none;
    // Each preset section gets a name and an enabled key: in the first row only presets 2 and 7
    // are enabled, and in the second row none are.
    for (int i = 0; i < 10; ++i) {
        const QByteArray section =
            "[preset" + QByteArray::number(i) + "]\nname=P" + QByteArray::number(i) + "\nenabled=";
        onlyTwoAndSeven += section + (i == 2 || i == 7 ? "1\n" : "0\n");
        none += section + "0\n";
    }
    QTest::newRow("only 2 and 7") << onlyTwoAndSeven << QStringList({u"P2"_s, u"P7"_s});
    QTest::newRow("all disabled") << none << QStringList();
    QTest::newRow("ampersand shown as typed")
        << QByteArray("[preset0]\nname=R&D\n")
        << QStringList({u"R&&D"_s, u"Position 1"_s, u"Position 2"_s, u"Position 3"_s,
                        u"Position 4"_s, u"Position 5"_s, u"Position 6"_s, u"Position 7"_s,
                        u"Position 8"_s, u"Position 9"_s});
}

void TestMainForm::presetButtons() {
    QFETCH(QByteArray, presets);
    QFETCH(QStringList, captions);
    // German is set, so the defaults read "Position n".
    QVERIFY(H->WriteConfig("[ui]\nlanguage=de\n" + presets));
    QVERIFY(H->Start());
    QCOMPARE(H->PresetCaptions(), captions);
    // Packed from the top without gaps, rows of one height, all of them whole.
    const QWidget *viewport = H->Control<QScrollArea>(u"sbPresets"_s)->viewport();
    int y = 0;
    // Each button's y must equal the sum of the heights above it; with every preset disabled the
    // loop does not run and y stays 0.
    for (QPushButton *button : H->PresetButtons()) {
        QCOMPARE(button->y(), y);
        QCOMPARE(button->height(), H->PresetButtons().first()->height());
        QVERIFY(button->height() >= 22);
        y += button->height();
    }
    // The packed column fits in the viewport without scrolling.
    QVERIFY(y <= viewport->height());
}

void TestMainForm::presetClickSendsItsIndex() {
    QByteArray presets;
    for (int i = 0; i < 10; ++i)
        presets +=
            "[preset" + QByteArray::number(i) + "]\nenabled=" + (i == 2 || i == 7 ? "1\n" : "0\n");
    QVERIFY(H->WriteConfig(presets));
    QVERIFY(H->Start());
    const QList<QPushButton *> buttons = H->PresetButtons();
    // Only the two enabled presets get buttons.
    QCOMPARE(buttons.size(), 2);
    // Clicked in reverse order: the commands follow the clicks, and each carries the preset's own
    // number (7, then 2), not its place in the list.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets(), QStringList({Cmd + u"poscall&7"_s, Cmd + u"poscall&2"_s}));
}

void TestMainForm::longNameElidedInItsOwnButton_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("70 characters") << QString(70, u'W');
    // Nine characters repeated 1112 times is 10,008; trimming drops the final space.
    QTest::newRow("10,000 characters") << u"Studio & "_s.repeated(1112).trimmed();
}

void TestMainForm::longNameElidedInItsOwnButton() {
    QFETCH(QString, name);
    // Only preset 3 is named; the other nine keep "Position n".
    QVERIFY(H->WriteConfig("[ui]\nlanguage=de\n[preset3]\nname=" + name.toUtf8() + "\n"));
    QVERIFY(H->Start());
    const QWidget *viewport = H->Control<QScrollArea>(u"sbPresets"_s)->viewport();
    const QList<QPushButton *> buttons = H->PresetButtons();
    QCOMPARE(buttons.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QPushButton *button = buttons[i];
        // Every button spans the list's visible width, no more.
        QCOMPARE(button->x(), 0);
        QCOMPARE(button->width(), viewport->width());
        QStyleOptionButton option;
        option.initFrom(button);
        // The width the style leaves for the label inside the button's frame.
        const int room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        // The caption stores a literal & as "&&", but only one & is drawn, so the text is measured
        // as drawn.
        const QString shown = button->text().replace(u"&&"_s, u"&"_s);
        QVERIFY2(button->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
        if (i == 3) {
            QVERIFY2(shown.endsWith(u'\u2026'), qPrintable(shown));
            // The shown text less its ellipsis is a prefix of the full name, and the tooltip holds
            // the whole name.
            QVERIFY(name.startsWith(shown.chopped(1)));
            QCOMPARE(button->toolTip(), name);
        } else {
            QCOMPARE(shown, u"Position %1"_s.arg(i));
        }
    }
    // A wider window shows more of the name.
    const QString narrow = buttons[3]->text();
    H->Form->resize(H->Form->width() + 200, H->Form->height());
    // Polled, since the elision is redone after the resize is laid out.
    QTRY_VERIFY(buttons[3]->text().size() > narrow.size());
}

void TestMainForm::pressHoldRelease_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::MouseButton>("mouse");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("stop");

    // Pan and tilt moves carry two numbers (3 and 2) and zoom and focus moves carry one (2), at
    // the slow speeds the default config gives.
    const struct {
        const char *name;
        const char *move;
    } pad[] = {{"btnMoveUp", "up&3&2"},
               {"btnMoveDown", "down&3&2"},
               {"btnMoveLeft", "left&3&2"},
               {"btnMoveRight", "right&3&2"},
               {"btnMoveLeftUp", "leftup&3&2"},
               {"btnMoveRightUp", "rightup&3&2"},
               {"btnMoveLeftDown", "leftdown&3&2"},
               {"btnMoveRightDown", "rightdown&3&2"},
               {"btnZoomIn", "zoomin&2"},
               {"btnZoomOut", "zoomout&2"},
               {"btnFocusNear", "focusin&2"},
               {"btnFocusFar", "focusout&2"}};
    for (const auto &entry : pad) {
        const QString name = QString::fromLatin1(entry.name);
        // The stop follows the button's kind: zoom buttons get zoomstop, focus buttons get
        // focusstop, and the eight direction buttons get ptzstop with the pan and tilt speeds.
        const QString stop = name.startsWith(u"btnZoom"_s)    ? u"zoomstop&2"_s
                             : name.startsWith(u"btnFocus"_s) ? u"focusstop&2"_s
                                                              : u"ptzstop&3&2"_s;
        QTest::addRow("%s", entry.name)
            << name << Qt::LeftButton << QString::fromLatin1(entry.move) << stop;
    }
    // The right and middle mouse buttons drive the pad exactly as the left does.
    QTest::newRow("right button on btnMoveLeft")
        << u"btnMoveLeft"_s << Qt::RightButton << u"left&3&2"_s << u"ptzstop&3&2"_s;
    QTest::newRow("middle button on btnZoomOut")
        << u"btnZoomOut"_s << Qt::MiddleButton << u"zoomout&2"_s << u"zoomstop&2"_s;
}

void TestMainForm::pressHoldRelease() {
    QFETCH(QString, button);
    QFETCH(Qt::MouseButton, mouse);
    QFETCH(QString, move);
    QFETCH(QString, stop);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *pad = H->Control<TPadButton>(button);
    // Pad buttons show an icon and no text.
    QVERIFY(pad->text().isEmpty());
    QVERIFY(!pad->icon().isNull());

    QTest::mousePress(pad, mouse);
    // The move is sent on press, not on release.
    QVERIFY(H->WaitForTargets(1));
    // Holding repeats nothing.
    QTest::qWait(300);
    QCOMPARE(H->Targets(), QStringList({Cmd + move}));
    QTest::mouseRelease(pad, mouse);
    // The release adds exactly one stop after the move.
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets(), QStringList({Cmd + move, Cmd + stop}));
}

void TestMainForm::releaseAwayFromTheButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("up") << u"btnMoveUp"_s
                        << QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s});
    QTest::newRow("focus near") << u"btnFocusNear"_s
                                << QStringList({Cmd + u"focusin&2"_s, Cmd + u"focusstop&2"_s});
}

void TestMainForm::releaseAwayFromTheButton() {
    QFETCH(QString, button);
    QFETCH(QStringList, told);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    // Through the window, as the platform delivers them, so that the implicit grab applies.
    QWindow *window = H->Form->windowHandle();
    auto *pad = H->Control<TPadButton>(button);
    // The form is the top-level window, so form coordinates serve as window coordinates for the
    // QWindow events.
    const QPoint onButton = pad->mapTo(H->Form.get(), pad->rect().center());
    const QPoint elsewhere(5, 5);
    QTest::mousePress(window, Qt::LeftButton, {}, onButton);
    QTest::mouseMove(window, elsewhere);
    // Released at (5, 5), off the button: the stop must still come, as the implicit grab keeps
    // delivering to the pressed button.
    QTest::mouseRelease(window, Qt::LeftButton, {}, elsewhere);
    QVERIFY(H->WaitForTargets(2));
    // Gives any extra command time to arrive before the list is compared.
    QTest::qWait(100);
    QCOMPARE(H->Targets(), told);
}

void TestMainForm::keyboard() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    for (const QString &name : {u"btnMoveUp"_s, u"btnZoomIn"_s}) {
        auto *pad = H->Control<TPadButton>(name);
        pad->setFocus();
        QTest::keyClick(pad, Qt::Key_Space);
        QTest::keyClick(pad, Qt::Key_Return);
    }
    // The fourth preset button, which is preset 3 under the default config.
    QPushButton *preset = H->PresetButtons().at(3);
    preset->setFocus();
    QTest::keyClick(preset, Qt::Key_Space);
    // Space and Return hold a pad button as the mouse does: a move, then its stop.
    const QStringList moves{Cmd + u"up&3&2"_s,      Cmd + u"ptzstop&3&2"_s, Cmd + u"up&3&2"_s,
                            Cmd + u"ptzstop&3&2"_s, Cmd + u"zoomin&2"_s,    Cmd + u"zoomstop&2"_s,
                            Cmd + u"zoomin&2"_s,    Cmd + u"zoomstop&2"_s};
    // Eight pad commands plus the preset call; the wait after it catches anything extra.
    QVERIFY(H->WaitForTargets(moves.size() + 1));
    QTest::qWait(200);
    QCOMPARE(H->Targets(), moves + QStringList({Cmd + u"poscall&3"_s}));
}

void TestMainForm::newestErrorLine() {
    for (int code : {404, 500, 503})
        H->Camera.queueAnswer(TFakeAnswer::status(code));
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    auto *left = H->Control<TPadButton>(u"btnMoveLeft"_s);
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    // Three requests: the move, its stop and a preset call.
    QTest::mouseClick(H->PresetButtons().at(0), Qt::LeftButton);
    // Input keeps the idle timer from ticking until all three have failed.
    QElapsedTimer busy;
    busy.start();
    while (H->Camera.requests().size() < 3 && busy.elapsed() < 5000) {
        // The x alternates between 10 and 11, so each step is a real move of the mouse.
        QTest::mouseMove(H->Form.get(), QPoint(10 + busy.elapsed() % 2, 10));
        QTest::qWait(50);
    }
    QCOMPARE(H->Camera.requests().size(), 3);
    QTest::qWait(100);
    // While the window is still busy right after the failures, no line is shown yet.
    QVERIFY(status->currentMessage().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!status->currentMessage().isEmpty(), 3000);
    const QString shown = status->currentMessage();
    // Only the newest failure, 503, is shown, behind an hh:mm:ss time.
    QVERIFY2(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d Unexpected response status code: 503$"_s)
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown));
    // The tooltip repeats the line, so it can be read in full when cut.
    QCOMPARE(status->toolTip(), shown);
    // Later ticks without new lines leave it standing.
    QTest::qWait(1200);
    QCOMPARE(status->currentMessage(), shown);
}

void TestMainForm::notSentLineInTheWindowsLanguage_data() {
    QTest::addColumn<QByteArray>("language");
    // Row values: German with one preset behind the unanswered one, and Polish with two, which
    // uses its plural form for a few.
    QTest::addColumn<int>("behind"); // presets clicked behind the unanswered one
    QTest::addColumn<QString>("message");
    QTest::newRow("German, one") << QByteArray("de") << 1
                                 << u"1 Befehl nicht gesendet: Die Kamera hat nicht geantwortet"_s;
    QTest::newRow("Polish, few")
        << QByteArray("pl") << 2
        << u"2 polecenia nie zosta\u0142y wys\u0142ane: kamera nie odpowiedzia\u0142a"_s;
}

void TestMainForm::notSentLineInTheWindowsLanguage() {
    QFETCH(QByteArray, language);
    QFETCH(int, behind);
    QFETCH(QString, message);
    // Only the first request goes unanswered.
    H->Camera.queueAnswer(TFakeAnswer::silent());
    QVERIFY(H->WriteConfig("[ui]\nlanguage=" + language + "\n"));
    QVERIFY(H->Start());
    // Clicks presets 0 to behind, so one more click than the count reported as not sent.
    for (int preset = 0; preset <= behind; ++preset)
        QTest::mouseClick(H->PresetButtons().at(preset), Qt::LeftButton);
    // The first goes unanswered for 5 s; those behind it are dropped then.
    auto *status = H->Control<QStatusBar>(u"sbStatus"_s);
    // The timeout leaves room for the 5 s the camera is given, with margin.
    QTRY_VERIFY_WITH_TIMEOUT(status->currentMessage().endsWith(message), 10000);
    const QString shown = status->currentMessage();
    QVERIFY2(
        QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d "_s + QRegularExpression::escape(message) + u'$')
            .match(shown)
            .hasMatch(),
        qPrintable(shown));
    // Only the first call reached the camera; the dropped calls never did.
    QCOMPARE(H->Targets().filter(u"poscall"_s), QStringList{Cmd + u"poscall&0"_s});
}

void TestMainForm::fastBetweenPresses() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *up = H->Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    // Toggled between the two presses: the first press and its stop keep the slow speeds (3 and
    // 2), and the second press uses the fast ones (12 and 10).
    QTest::mouseClick(H->Control<QCheckBox>(u"chkFast"_s), Qt::LeftButton);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(4));
    QCOMPARE(H->Targets(), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s,
                                        Cmd + u"up&12&10"_s, Cmd + u"ptzstop&12&10"_s}));
}

void TestMainForm::stopWhenReleaseCannotCome_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("stop");
    // In each row the window loses the chance to see the release, either by another window
    // becoming active or by the form being hidden.
    QTest::newRow("deactivated while moving")
        << u"btnMoveRight"_s << false << u"right&3&2"_s << u"ptzstop&3&2"_s;
    QTest::newRow("hidden while zooming")
        << u"btnZoomIn"_s << true << u"zoomin&2"_s << u"zoomstop&2"_s;
    QTest::newRow("deactivated while focusing")
        << u"btnFocusFar"_s << false << u"focusout&2"_s << u"focusstop&2"_s;
    QTest::newRow("hidden while focusing")
        << u"btnFocusNear"_s << true << u"focusin&2"_s << u"focusstop&2"_s;
}

void TestMainForm::stopWhenReleaseCannotCome() {
    QFETCH(QString, button);
    QFETCH(bool, hide);
    QFETCH(QString, move);
    QFETCH(QString, stop);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *pad = H->Control<TPadButton>(button);
    QTest::mousePress(pad, Qt::LeftButton);
    // Local window that takes activation away from the form; it is destroyed when the test
    // returns.
    QWidget other;
    if (hide) {
        H->Form->hide();
    } else {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    // The stop is sent as soon as the form is deactivated or hidden, with no release at all.
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets(), QStringList({Cmd + move, Cmd + stop}));
    // The release that comes after all sends nothing more.
    QTest::mouseRelease(pad, Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(H->Targets().size(), 2);
}

void TestMainForm::languageChangeRelabels() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=pl\n"));
    QVERIFY(H->Start());
    QCOMPARE(H->Form->windowTitle(), u"Sterowanie kamerą"_s);
    QCOMPARE(H->Control<QCheckBox>(u"chkFast"_s)->text(), u"Szybko"_s);
    // Switching the language at run time relabels the open window at once, with no restart.
    SetLanguage(lngDE);
    QCOMPARE(H->Form->windowTitle(), u"Kamerasteuerung"_s);
    QCOMPARE(H->Control<QLabel>(u"lblPresets"_s)->text(), u"Positionen"_s);
    QCOMPARE(H->Control<QPushButton>(u"btnSettings"_s)->text(), u"Einstellungen\u2026"_s);
    QCOMPARE(H->Control<QCheckBox>(u"chkFast"_s)->text(), u"Schnell"_s);
    QCOMPARE(H->PresetCaptions().first(), u"Position 0"_s);
    H->Form.reset();
    // The window no longer listens once it is gone.
    QVERIFY(!OnLanguageChanged);
}

void TestMainForm::closingSendsWhatIsQueued() {
    // A slow camera: the last stop is still queued when the window closes.
    H->Camera.setDefaultAnswer(TFakeAnswer().after(std::chrono::milliseconds(150)));
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    for (const QString &name : {u"btnMoveUp"_s, u"btnZoomOut"_s}) {
        auto *pad = H->Control<TPadButton>(name);
        QTest::mousePress(pad, Qt::LeftButton);
        QTest::mouseRelease(pad, Qt::LeftButton);
    }
    // Destroying the window returns only after every queued command has been sent, so all four are
    // recorded by now.
    H->Form.reset();
    QCOMPARE(H->Targets(), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s,
                                        Cmd + u"zoomout&2"_s, Cmd + u"zoomstop&2"_s}));
    // and the geometry is stored after it.
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[ui.mainform]\nleft="));
}

void TestMainForm::closingIsBoundedForASilentCamera() {
    H->Camera.setDefaultAnswer(TFakeAnswer::silent());
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *pad = H->Control<TPadButton>(u"btnMoveUp"_s);
    // Ten move-and-stop pairs against a camera that never answers.
    for (int tap = 0; tap < 10; ++tap) {
        QTest::mousePress(pad, Qt::LeftButton);
        QTest::mouseRelease(pad, Qt::LeftButton);
    }
    QElapsedTimer closing;
    closing.start();
    H->Form->close();
    H->Form.reset();
    // The budget of 5 s, and a second for a loaded machine.
    QCOMPARE_LT(closing.elapsed(), 6000);
    // The first move hangs; the newest stop goes beside it, the rest not at all.
    QCOMPARE(H->Targets(), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
    // The geometry is still stored after the bounded wait.
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[ui.mainform]\nleft="));
}

void TestMainForm::firstStartCentredOnAnyScreen() {
    QVERIFY(H->Start());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer division of the spare room centres the layout size in whatever area the primary
    // screen offers.
    QCOMPARE(H->Form->geometry(), QRect(work.x() + (work.width() - 450) / 2,
                                        work.y() + (work.height() - 328) / 2, 450, 328));
}

void TestMainForm::refusedFileReportedOnceWindowWorks_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("directory") << u"directory"_s;
    QTest::newRow("UTF-32") << u"utf32"_s;
}

void TestMainForm::refusedFileReportedOnceWindowWorks() {
    QFETCH(QString, kind);
    const QString path = H->Home.ConfigFile();
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(QDir().mkpath(H->Home.ConfigDir()));
    // Eight bytes written as the file's whole content; the length is given explicitly because the
    // literal holds NUL bytes.
    const QByteArray utf32("\xff\xfe\0\0[\0\0\0", 8);
    // The config path is made into a FIFO, a directory or a file of that content, each of which
    // the start refuses.
    if (kind == u"fifo")
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    else if (kind == u"directory")
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(WriteFile(path, utf32));
    struct stat before {};
    // lstat describes the path itself, so a FIFO or directory is not followed; the result is kept
    // to compare after the run.
    QVERIFY(::lstat(name.constData(), &before) == 0);

    QVERIFY(H->Start());
    // Polled, as the report comes once the window is working, not during construction.
    QTRY_COMPARE(H->Dialogs.Texts.size(), 1);
    QVERIFY2(H->Dialogs.Texts[0].contains(path), qPrintable(H->Dialogs.Texts[0]));
    // The window runs on defaults, with all ten presets.
    QCOMPARE(H->PresetButtons().size(), 10);
    // The defaults' camera is never pressed at: the dialog points it at the fake first.
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        dialog->findChild<QLineEdit *>(u"edCameraHost"_s)->setText(H->Camera.host());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    auto *up = H->Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    // After the dialog, the pad drives the fake camera as usual.
    QCOMPARE(H->Targets(), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
    H->Form.reset();

    // Reported once, and the path left exactly as it was.
    QCOMPARE(H->Dialogs.Texts.size(), 1);
    struct stat after {};
    QVERIFY(::lstat(name.constData(), &after) == 0);
    // Same inode and mode: the refused path was neither replaced nor rewritten, and the UTF-32
    // content is compared byte for byte below.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    if (kind == u"utf32")
        QCOMPARE(ReadFile(path), utf32);
    // No other file was left beside it, such as a temporary or backup file.
    QCOMPARE(QDir(H->Home.ConfigDir())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"config.ini"_s});
    // Cleared so that cleanup's check for unhandled dialogs passes.
    H->Dialogs.Texts.clear();
}

void TestMainForm::smallestWindowKeepsEveryControlWhole() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=pl\n"));
    QVERIFY(H->Start());
    // The initial size stays, as long as it holds everything.
    QCOMPARE(H->Form->size(), QSize(450, 328));
    // Resized below the minimum; the window must settle at its minimum size.
    H->Form->resize(200, 150);
    QTRY_COMPARE(H->Form->size(), H->Form->minimumSize());
    QVERIFY(H->Form->minimumWidth() > 200 && H->Form->minimumHeight() > 150);
    // The minimum lies above 200x150 but within the starting size of 450x328.
    QVERIFY(H->Form->minimumWidth() <= 450 && H->Form->minimumHeight() <= 328);
    for (const QString &name : PadNames + OtherControls) {
        const QWidget *control = H->Control<QWidget>(name);
        // Polled, since the layout can settle after the resize; the reason from Clipped appears in
        // the failure message.
        QTRY_VERIFY2(Clipped(control).isEmpty(), qPrintable(name + u": "_s + Clipped(control)));
        // Clear of the window's edge by the style's margin.
        const QRect inWindow(control->mapTo(H->Form.get(), QPoint(0, 0)), control->size());
        // left() > 0 and right() < width - 1 mean the control touches neither side edge.
        QVERIFY2(inWindow.left() > 0 && inWindow.right() < H->Form->width() - 1, qPrintable(name));
    }
    for (const QString &name : PadNames)
        QCOMPARE(H->Control<QWidget>(name)->size(), QSize(40, 40));
}

void TestMainForm::enlargedWindowGrowsPadAndColumns() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    const QSize before = H->Control<QWidget>(u"btnMoveUp"_s)->size();
    H->Form->resize(1200, 700);
    QTRY_COMPARE(H->Form->size(), QSize(1200, 700));
    const QSize grown = H->Control<QWidget>(u"btnMoveUp"_s)->size();
    // The pad must more than double in width at 1200x700.
    QTRY_VERIFY(grown.width() > 2 * before.width());
    for (const QString &name : PadNames) {
        auto *button = H->Control<QPushButton>(name);
        QCOMPARE(button->size(), grown);
        QCOMPARE(button->width(), button->height());
        // Each pad button stays square with the same size as the others, and its icon grows to at
        // least half the button's width.
        QVERIFY(button->iconSize().width() >= grown.width() / 2);
        QVERIFY2(Clipped(button).isEmpty(), qPrintable(name));
    }
    QSet<int> columns;
    for (QPushButton *button : H->PresetButtons()) {
        columns.insert(button->x());
        // The presets split into at least two columns instead of one wide column.
        QVERIFY(button->width() < 400);
    }
    QVERIFY(columns.size() >= 2);
    // Filled downwards first: preset 1 under preset 0.
    QCOMPARE(H->PresetButtons()[1]->x(), H->PresetButtons()[0]->x());
}

void TestMainForm::presetBadges_data() {
    QTest::addColumn<QByteArray>("presets");
    QTest::addColumn<QStringList>("badges");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("3 and 4 hidden")
        << QByteArray("[preset3]\nenabled=0\n[preset4]\nenabled=0\n")
        << QStringList({u"0"_s, u"1"_s, u"2"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s})
        << QStringList({u"Position 0"_s, u"Position 1"_s, u"Position 2"_s, u"Position 5"_s,
                        u"Position 6"_s, u"Position 7"_s, u"Position 8"_s, u"Position 9"_s});
    QByteArray emptyNames;
    for (int i = 0; i < 10; ++i)
        emptyNames += "[preset" + QByteArray::number(i) +
                      "]\nname=\nenabled=" + (i == 0 || i == 9 ? "1\n" : "0\n");
    // Only presets 0 and 9 are enabled, with empty names: their captions stay empty while the
    // badges still show 0 and 9.
    QTest::newRow("empty names") << emptyNames << QStringList({u"0"_s, u"9"_s})
                                 << QStringList({QString(), QString()});
}

void TestMainForm::presetBadges() {
    QFETCH(QByteArray, presets);
    QFETCH(QStringList, badges);
    QFETCH(QStringList, captions);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=de\n" + presets));
    QVERIFY(H->Start());
    QStringList shown;
    for (QPushButton *button : H->PresetButtons()) {
        // Every preset button is a TPresetButton.
        auto *preset = qobject_cast<TPresetButton *>(button);
        QVERIFY(preset);
        shown.append(preset->Badge());
        // Named for a screen reader also without a name of its own.
        QVERIFY(button->accessibleName().startsWith(preset->Badge()));
    }
    QCOMPARE(shown, badges);
    QCOMPARE(H->PresetCaptions(), captions);
}

void TestMainForm::padNamedInTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("upTip");
    QTest::addColumn<QString>("homeName");
    QTest::newRow("de") << int(lngDE) << u"Nach oben (Ziffernblock 8 oder Strg+\u2191)"_s
                        << u"Grundstellung"_s;
    QTest::newRow("en") << int(lngEN) << u"Up (keypad 8 or Ctrl+\u2191)"_s << u"Home position"_s;
    QTest::newRow("pl") << int(lngPL)
                        << u"W g\u00f3r\u0119 (klawiatura numeryczna 8 lub Ctrl+\u2191)"_s
                        << u"Pozycja wyj\u015bciowa"_s;
}

void TestMainForm::padNamedInTheLanguage() {
    QFETCH(int, language);
    QFETCH(QString, upTip);
    QFETCH(QString, homeName);
    // Started in another language, so that each name is seen to follow the switch.
    QVERIFY(H->WriteConfig(language == lngEN ? "[ui]\nlanguage=de\n" : "[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QStringList before;
    for (const QString &name : PadNames)
        before.append(H->Control<QWidget>(name)->toolTip());
    SetLanguage(TLanguage(language));
    QCOMPARE(H->Control<QWidget>(u"btnMoveUp"_s)->toolTip(), upTip);
    QCOMPARE(H->Control<QWidget>(u"btnHome"_s)->accessibleName(), homeName);
    QSet<QString> names;
    for (qsizetype i = 0; i < PadNames.size(); ++i) {
        const QWidget *button = H->Control<QWidget>(PadNames[i]);
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(PadNames[i]));
        // Each tooltip begins with the button's accessible name, and after the switch it differs
        // from the one read before.
        QVERIFY2(button->toolTip().startsWith(button->accessibleName()), qPrintable(PadNames[i]));
        QVERIFY2(button->toolTip() != before[i], qPrintable(PadNames[i]));
        names.insert(button->accessibleName());
    }
    // All thirteen accessible names are distinct.
    QCOMPARE(names.size(), PadNames.size());
    QVERIFY(!H->Control<QWidget>(u"lblLinkLamp"_s)->accessibleName().isEmpty());
    // The tooltips name the keypad keys 1, -, * and / for these four buttons.
    QVERIFY(H->Control<QWidget>(u"btnMoveLeftDown"_s)->toolTip().contains(u" 1"_s));
    QVERIFY(H->Control<QWidget>(u"btnZoomOut"_s)->toolTip().contains(u" -"_s));
    QVERIFY(H->Control<QWidget>(u"btnFocusNear"_s)->toolTip().contains(u" *"_s));
    QVERIFY(H->Control<QWidget>(u"btnFocusFar"_s)->toolTip().contains(u" /"_s));
}

void TestMainForm::homeButtonSendsHomeOnce() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *home = H->Control<QPushButton>(u"btnHome"_s);
    // Home is a plain QPushButton, not a TPadButton, so it has no held state.
    QVERIFY(!qobject_cast<TPadButton *>(home));
    QVERIFY(!home->icon().isNull());
    QTest::mousePress(home, Qt::LeftButton);
    QTest::mouseRelease(home, Qt::LeftButton);
    // A preset's call after it shows that the release sent nothing more.
    QTest::mouseClick(H->PresetButtons().first(), Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    // The press and release together send only home.
    QCOMPARE(H->Targets(), QStringList({Cmd + u"home"_s, Cmd + u"poscall&0"_s}));
}

void TestMainForm::padSpeedsFromTheFile_data() {
    QTest::addColumn<QByteArray>("speeds");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("zoom");
    QTest::newRow("no section") << QByteArray() << false << u"left&3&2"_s << u"zoomin&2"_s;
    // With no [speeds] section the fast speeds are 12 and 10 for the move and 6 for zoom.
    QTest::newRow("no section, fast") << QByteArray() << true << u"left&12&10"_s << u"zoomin&6"_s;
    // panSlow changes only the slow pan speed; the fast row with it still uses 12 and 10.
    QTest::newRow("slow pan 5") << QByteArray("[speeds]\npanSlow=5\n") << false << u"left&5&2"_s
                                << u"zoomin&2"_s;
    QTest::newRow("slow pan 5, fast")
        << QByteArray("[speeds]\npanSlow=5\n") << true << u"left&12&10"_s << u"zoomin&6"_s;
    // Out-of-range values are expected as 24 for the pan, 1 for the tilt and 0 for the zoom.
    QTest::newRow("out of range") << QByteArray("[speeds]\npanFast=99\ntiltFast=0\nzoomFast=-3\n")
                                  << true << u"left&24&1"_s << u"zoomin&0"_s;
}

void TestMainForm::padSpeedsFromTheFile() {
    QFETCH(QByteArray, speeds);
    QFETCH(bool, fast);
    QFETCH(QString, move);
    QFETCH(QString, zoom);
    QVERIFY(H->WriteConfig(speeds));
    // The file as written before start, kept to compare with the file after start.
    const QByteArray written = ReadFile(H->Home.ConfigFile());
    QVERIFY(H->Start());
    if (fast)
        QTest::mouseClick(H->Control<QCheckBox>(u"chkFast"_s), Qt::LeftButton);
    auto *left = H->Control<TPadButton>(u"btnMoveLeft"_s);
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    // The zoom is pressed and left held; its move is the third command, after the pan move and its
    // stop.
    QTest::mousePress(H->Control<TPadButton>(u"btnZoomIn"_s), Qt::LeftButton);
    QVERIFY(H->WaitForTargets(3));
    QCOMPARE(H->Targets()[0], Cmd + move);
    QCOMPARE(H->Targets()[2], Cmd + zoom);
    // Read, never written back: only the start time joins the file.
    QVERIFY(ReadFile(H->Home.ConfigFile()).startsWith(written));
    // The file after start begins with the bytes written before it, and nothing added after them
    // mentions speeds.
    QVERIFY(!ReadFile(H->Home.ConfigFile()).mid(written.size()).contains("speeds"));
}

void TestMainForm::firstWindowHoldsCamerasAndPresets_data() {
    QTest::addColumn<int>("cameras");
    QTest::addColumn<bool>("refused"); // the selected camera's long amber line beside the pad
    // Each camera count is run twice, once with the login refused.
    for (const int cameras : {1, 3, 5, 16}) {
        QTest::addRow("%d cameras", cameras) << cameras << false;
        QTest::addRow("%d cameras, login refused", cameras) << cameras << true;
    }
}

void TestMainForm::firstWindowHoldsCamerasAndPresets() {
    QFETCH(int, cameras);
    QFETCH(bool, refused);
    QByteArray file = "[ui]\nlanguage=en\n";
    // Sections camera2 to cameraN all point at the fake camera's host.
    for (int number = 2; number <= cameras; ++number)
        file +=
            "[camera" + QByteArray::number(number) + "]\nhost=" + H->Camera.host().toUtf8() + "\n";
    QVERIFY(H->WriteConfig(file));
    QVERIFY(H->Start());
    if (refused)
        H->Control<TLinkLamp>(u"lblLinkLamp"_s)->SetLink({TCameraLink::Refused, QTime()});
    // Laid out for the line before it is read.
    QTest::qWait(50);
    const QRect work = H->Form->screen()->availableGeometry();
    // Logs the measured sizes, so the layout on the test screen can be read in the output.
    qInfo("%d cameras%s at %gx on %dx%d: window %dx%d, camera rows %d, presets seen %d", cameras,
          refused ? ", refused" : "", H->Form->devicePixelRatioF(), work.width(), work.height(),
          H->Form->width(), H->Form->height(), CameraRows(*H->Form), PresetsSeen(*H));
    // Either the frame or the client area must lie within the work area.
    QVERIFY(work.contains(H->Form->frameGeometry()) || work.contains(H->Form->geometry()));
    // One camera shows no camera bar; several cameras fit in one row.
    QCOMPARE(CameraRows(*H->Form), cameras > 1 ? 1 : 0);
    QCOMPARE(PresetsSeen(*H), 10);
    // Every name whole where the screen has room for them, and the selected one always.
    auto *first = H->Form->findChild<QPushButton *>(u"btnCamera1"_s);
    if (cameras > 1) {
        QVERIFY(first->isVisible());
        // The visible region of the selected camera button must be its whole rectangle, so nothing
        // covers or cuts it.
        QVERIFY2(first->visibleRegion().boundingRect() == first->rect(), "the selected is hidden");
        // Names must be whole only with at most five cameras, no refused line, and a window
        // narrower than the screen.
        if (cameras <= 5 && !refused && H->Form->frameGeometry().width() < work.width()) {
            for (int number = 1; number <= cameras; ++number) {
                auto *button =
                    H->Form->findChild<QPushButton *>(u"btnCamera"_s + QString::number(number));
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(button->objectName()));
                QVERIFY2(button->visibleRegion().boundingRect() == button->rect(),
                         qPrintable(button->objectName()));
            }
        }
    }
}

int main(int argc, char **argv) {
    // The application object is created before the test object, as the widgets under test need it.
    TApplication application(argc, argv);
    // The name is set before any test runs.
    QApplication::setApplicationName(u"Tellvane"_s);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
