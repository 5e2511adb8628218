/*
 * Tests the camera bar: one checkable button per camera, named btnCamera1 onward, with a lamp and
 * tooltip for each camera's link. init builds a fresh window for every test row, with a line edit
 * above the bar and one below, and cleanup destroys it, so each test starts from a bar with no
 * cameras set. The tests show that a click or key only asks for a selection through
 * SelectionWanted and leaves the check alone. They also check that many buttons share one row
 * within the given width, and that Tab reaches only the checked button.
 */
#include "camerabar.h"
#include "i18n.h"
#include "linklamp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Registers the state type so it can be the type of a QTest data column.
Q_DECLARE_METATYPE(TCameraLink::TState)

namespace {

// Numbers from 1, so Names(3, u"Camera %1"_s) gives Camera 1, Camera 2 and Camera 3; a count of
// zero or less gives an empty list.
QStringList Names(int count, const QString &pattern) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(pattern.arg(i));
    return names;
}

// Takes a zero-based index and looks up the one-based object name, so index 0 finds btnCamera1. A
// missing button stops the whole run through qFatal rather than failing one row.
QPushButton *Button(const QWidget &bar, int index) {
    auto *button = bar.findChild<QPushButton *>(u"btnCamera%1"_s.arg(index + 1));
    if (!button)
        qFatal("no camera button %d", index + 1);
    return button;
}

// Reads the buttons in index order, so a single comparison shows both which button is checked and
// that no other one is.
QList<bool> Checked(const QWidget &bar, int count) {
    QList<bool> checked;
    for (int i = 0; i < count; ++i)
        checked.append(Button(bar, i)->isChecked());
    return checked;
}

// The colour in the middle of the lamp on a camera's button.
QColor LampColour(const QWidget &bar, int index) {
    auto *lamp = Button(bar, index)->findChild<TLinkLamp *>();
    const QImage image = lamp->grab().toImage();
    // For a lamp grabbed at 16 by 16 pixels this reads pixel (8, 8), away from any edge or
    // outline.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestCameraBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickAsksForTheSelection_data();
    void clickAsksForTheSelection();
    void linkShowsOnItsButtonOnly_data();
    void linkShowsOnItsButtonOnly();
    void manyCamerasFitTheWidth_data();
    void manyCamerasFitTheWidth();
    void onlyTheCheckedButtonIsInTheTabChain();

private:
    // The bar in a window of its own, between two fields for the Tab chain.
    std::unique_ptr<QWidget> FWindow;
    // These three are children of FWindow, so they are valid only between init and cleanup; init
    // sets all three again.
    QLineEdit *FBefore = nullptr;
    TCameraBar *FBar = nullptr;
    QLineEdit *FAfter = nullptr;
};

void TestCameraBar::init() {
    // Each test starts in English because linkShowsOnItsButtonOnly switches to German, and the
    // expected texts here are English.
    SetLanguage(lngEN);
    FWindow = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(FWindow.get());
    // Created in this order so the default focus chain runs before, bar, after, which the Tab test
    // depends on.
    FBefore = new QLineEdit(FWindow.get());
    FBar = new TCameraBar(FWindow.get());
    FAfter = new QLineEdit(FWindow.get());
    layout->addWidget(FBefore);
    layout->addWidget(FBar);
    layout->addWidget(FAfter);
    // The stretch takes the spare height of the 600-pixel window, so the bar and fields keep their
    // preferred heights.
    layout->addStretch();
}

void TestCameraBar::cleanup() {
    FWindow.reset();
}

void TestCameraBar::clickAsksForTheSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QList<int>>("wanted");
    QTest::newRow("another") << 0 << 2 << QList<int>({2});
    QTest::newRow("back to the first") << 3 << 0 << QList<int>({0});
    // Clicking the button that is already checked asks for nothing.
    QTest::newRow("the checked one") << 1 << 1 << QList<int>();
}

void TestCameraBar::clickAsksForTheSelection() {
    QFETCH(int, selected);
    QFETCH(int, clicked);
    QFETCH(QList<int>, wanted);
    FBar->SetCameras(Names(4, u"Camera %1"_s));
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    // Setting cameras checks the first button until something else is selected.
    QCOMPARE(Checked(*FBar, 4), QList<bool>({true, false, false, false}));
    FBar->SetSelected(selected);
    QList<bool> checked(4, false);
    checked[selected] = true;
    QCOMPARE(Checked(*FBar, 4), checked);
    // The spy is attached just before the click, so it counts only what the click emits.
    QSignalSpy spy(FBar, &TCameraBar::SelectionWanted);
    QTest::mouseClick(Button(*FBar, clicked), Qt::LeftButton);
    QList<int> emitted;
    // Each spy entry is one emission's argument list, and its first argument is the camera index.
    for (const QList<QVariant> &arguments : std::as_const(spy))
        emitted.append(arguments.first().toInt());
    QCOMPARE(emitted, wanted);
    // The check stays until the window selects.
    QCOMPARE(Checked(*FBar, 4), checked);
}

void TestCameraBar::linkShowsOnItsButtonOnly_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<TCameraLink::TState>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("first answering") << 0 << TCameraLink::Answering << u"Camera answering"_s;
    QTest::newRow("middle no answer")
        << 1 << TCameraLink::NoAnswer << u"No answer since 08:15:00"_s;
    QTest::newRow("last refused") << 2 << TCameraLink::Refused
                                  << u"Camera refuses the user name or password"_s;
}

void TestCameraBar::linkShowsOnItsButtonOnly() {
    QFETCH(int, index);
    QFETCH(TCameraLink::TState, state);
    QFETCH(QString, text);
    const QStringList names = {u"Stage"_s, u"Hall"_s, u"Gallery"_s};
    FBar->SetCameras(names);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    // Only the button at index gets the new state; the other buttons stay Untried.
    FBar->SetLink(index, {state, QTime(8, 15)});
    for (int i = 0; i < 3; ++i) {
        const bool changed = i == index;
        // The changed lamp shows LinkColour of the state and the others the Untried colour. Each
        // tooltip is the camera name, a newline, then the link text, while the accessible name
        // stays only the name.
        QCOMPARE(LampColour(*FBar, i), LinkColour(changed ? state : TCameraLink::Untried));
        QCOMPARE(Button(*FBar, i)->toolTip(),
                 names[i] + u'\n' + (changed ? text : u"Not yet tried"_s));
        QCOMPARE(Button(*FBar, i)->accessibleName(), names[i]);
    }
    // The link's words follow the language.
    SetLanguage(lngDE);
    FBar->ApplyLanguage();
    // Button 1 is used when index is 0, so the button checked here is never the changed one.
    // section(u'\n', 1) keeps only the link line of the tooltip.
    QCOMPARE(Button(*FBar, index == 0 ? 1 : 0)->toolTip().section(u'\n', 1),
             u"Noch nicht versucht"_s);
    QVERIFY(Button(*FBar, index)->toolTip() != names[index] + u'\n' + text);
}

void TestCameraBar::manyCamerasFitTheWidth_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("width");
    QTest::newRow("16 short in 450") << Names(16, u"Camera %1"_s) << 450;
    QTest::newRow("16 long in 450")
        << Names(16, u"Stage left behind the choir, camera %1"_s) << 450;
    // At 160 pixels, sixteen long names cannot all be seen at once, so the bar has to scroll
    // rather than wrap or squeeze.
    QTest::newRow("16 long in 160")
        << Names(16, u"Stage left behind the choir, camera %1"_s) << 160;
    QTest::newRow("2 in 450") << Names(2, u"Camera %1"_s) << 450;
}

void TestCameraBar::manyCamerasFitTheWidth() {
    QFETCH(QStringList, names);
    QFETCH(int, width);
    FBar->SetCameras(names);
    FBar->SetSelected(int(names.size()) - 1);
    // The window asks no more width than it is given.
    QVERIFY2(FWindow->minimumSizeHint().width() <= width,
             qPrintable(QString::number(FWindow->minimumSizeHint().width())));
    FWindow->resize(width, 600);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QCOMPARE(FWindow->width(), width);
    // One row, whatever the count: each button whole, none over another.
    QRegion covered;
    // The first button's top in bar coordinates; every button must share it, which proves there is
    // a single row.
    const int top = Button(*FBar, 0)->mapTo(FBar, QPoint(0, 0)).y();
    for (int i = 0; i < names.size(); ++i) {
        QPushButton *button = Button(*FBar, i);
        const QRect inRow = button->geometry();
        QVERIFY2(button->isVisibleTo(FBar), qPrintable(names[i]));
        QCOMPARE(button->mapTo(FBar, QPoint(0, 0)).y(), top);
        // covered collects the rectangles already checked, so any overlap with an earlier button
        // fails here.
        QVERIFY2(!covered.intersects(inRow), qPrintable(names[i]));
        // No button may be squeezed below its minimum size hint.
        QVERIFY2(inRow.width() >= button->minimumSizeHint().width(), qPrintable(names[i]));
        QVERIFY2(inRow.height() >= button->minimumSizeHint().height(), qPrintable(names[i]));
        covered += inRow;
    }
    // The checked one is in sight, and any other once the keys reach it.
    const auto seenWhole = [&](int index) {
        QPushButton *button = Button(*FBar, index);
        // A button counts as seen only when its whole rectangle, mapped into the bar, lies inside
        // the bar; a partly shown button fails.
        return FBar->rect().contains(QRect(button->mapTo(FBar, QPoint(0, 0)), button->size()));
    };
    // The selected button may only be scrolled into view after the event loop runs, so this
    // retries.
    QTRY_VERIFY(seenWhole(int(names.size()) - 1));
    // Giving focus must bring the first button into view at once, without waiting.
    Button(*FBar, 0)->setFocus();
    QVERIFY(seenWhole(0));
    QVERIFY(FWindow->rect().contains(QRect(FBar->pos(), FBar->size())));
    // Nothing of the field below is hidden under the buttons.
    QVERIFY(FAfter->y() >= FBar->y() + FBar->height());
    // The height stays under two button heights, so a second row of buttons would fail.
    QVERIFY(FBar->height() < 2 * Button(*FBar, 0)->height());
}

void TestCameraBar::onlyTheCheckedButtonIsInTheTabChain() {
    FBar->SetCameras(Names(4, u"Camera %1"_s));
    // With index 1 checked, Tab from the field above must skip button 0 and land on it.
    FBar->SetSelected(1);
    FWindow->show();
    FWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    FBefore->setFocus();
    QTest::keyClick(FBefore, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 1));
    // A second Tab leaves the bar for the field below, and Backtab comes back to the checked
    // button, not the last one focused.
    QTest::keyClick(Button(*FBar, 1), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FAfter);
    QTest::keyClick(FAfter, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 1));
    // The arrows move between the cameras, Space asks for the one reached.
    QSignalSpy spy(FBar, &TCameraBar::SelectionWanted);
    // Right and Down both move to the next button. At the last button Right stays put, so focus
    // does not wrap around.
    QTest::keyClick(Button(*FBar, 1), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 2));
    QTest::keyClick(Button(*FBar, 2), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 3));
    QTest::keyClick(Button(*FBar, 3), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 3));
    QTest::keyClick(Button(*FBar, 3), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), Button(*FBar, 2));
    // Moving focus asks for nothing; only Space asks, for the button reached, and the check stays
    // on button 1.
    QCOMPARE(spy.size(), 0);
    QTest::keyClick(Button(*FBar, 2), Qt::Key_Space);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), 2);
    QCOMPARE(Checked(*FBar, 4), QList<bool>({false, true, false, false}));
}

QTEST_MAIN(TestCameraBar)
#include "tst_camerabar.moc"
