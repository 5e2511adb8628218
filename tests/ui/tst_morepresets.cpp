// The presets past the first ten: their table in the settings, their buttons
// in the window and the field that recalls one by its number.

#include "application.h"
#include "fakecamera.h"
#include "formMain.h"
#include "formSettings.h"
#include "i18n.h"
#include "presetbutton.h"
#include "presetnumbers.h"
#include "uitestsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every expected command in the target lists starts with this prefix, so comparisons use Cmd plus
// the bare command.
const QString Cmd = CommandPrefix;

// Presets 25 (named) and 150 with a button; 40 named without one; 95 asked for by hand.
const QByteArray ShownPresets("[preset25]\nname=Pulpit\nenabled=1\n"
                              "[preset40]\nname=Organ\nenabled=0\n"
                              "[preset95]\nname=Menu\nenabled=1\n"
                              "[preset150]\nenabled=1\n");

// Reads each button's badge as a number, in list order. Every button passed in must be a
// TPresetButton. For example, the ten standard buttons plus ones for 25 and 150 give {0, …, 9, 25,
// 150}.
QList<int> Badges(const QList<QPushButton *> &buttons) {
    QList<int> badges;
    for (QPushButton *button : buttons)
        badges.append(qobject_cast<TPresetButton *>(button)->Badge().toInt());
    return badges;
}

// The table row of a preset number.
int RowOf(QTableWidget *table, int number) {
    // Searches column 0 row by row. A number with no row stops the whole run with qFatal, so
    // callers never get back an invalid row index.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text().toInt() == number)
            return row;
    qFatal("no row for preset %d", number);
}

// Types a name into the row's cell and ticks its button, as a user would.
void NameAndShow(QTableWidget *table, int number, const QString &name) {
    // Naming comes before ticking. The Tab that commits the name must happen while column 1 is
    // still the current cell.
    const int row = RowOf(table, number);
    table->setFocus();
    table->setCurrentCell(row, 1);
    // F2 opens the cell editor and gives it the focus, which is why the editor is then looked up
    // as the window's focus widget.
    QTest::keyClick(table, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(table->window()->focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, name);
    // Tab commits the typed text into the cell. Without it the name could still be in the editor
    // when the current cell moves to column 2.
    QTest::keyClick(editor, Qt::Key_Tab);
    table->setCurrentCell(row, 2);
    // Space toggles the check box in column 2. The compare below therefore also requires that the
    // box was unchecked before.
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(table->item(row, 2)->checkState(), Qt::Checked);
}

} // namespace

// Each test starts from a fresh H made in init and torn down in cleanup. Tests that need the
// settings dialog go through OpenSettings, whose callback runs while the modal dialog is open.
class TestMorePresets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableListsTheOfferedNumbers();
    void tableEditsPerCamera_data();
    void tableEditsPerCamera();
    void tabLeavesTheTable_data();
    void tabLeavesTheTable();
    void buttonsFollowTheTen();
    void buttonsRecallAndStoreTheirNumber();
    void manyButtonsScrollInsideTheWindow();
    void numberFieldRecalls_data();
    void numberFieldRecalls();
    void numberFieldClosesWithoutSteering();

private:
    void OpenSettings(const std::function<void(TFormSettings *)> &action);
    QLineEdit *NumberField() const;

    std::unique_ptr<TMainFormHarness> H;
};

void TestMorePresets::init() {
    // init runs before every test function and before each data row, so no config, form or
    // recorded target carries over between rows.
    H = std::make_unique<TMainFormHarness>();
    // English is forced so the literal texts checked below ("Name", "Button", the placeholder
    // reasons) match.
    CurrentLanguage = lngEN;
}

void TestMorePresets::cleanup() {
    // The form is reset before the check, so the check also covers anything recorded while the
    // form is torn down. A non-empty list fails the test and prints every recorded text.
    H->Form.reset();
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestMorePresets::OpenSettings(const std::function<void(TFormSettings *)> &action) {
    bool done = false;
    // The handler has to be registered before the click, because the dialog runs modally inside
    // the click. The action runs while it is open.
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        action(dialog);
        done = true;
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    // done stays false if no TFormSettings came up during the click. In that case the action never
    // ran and its checks would silently be skipped.
    QVERIFY(done);
}

QLineEdit *TestMorePresets::NumberField() const {
    return H->Control<QLineEdit>(u"edPresetNumber"_s);
}

void TestMorePresets::tableListsTheOfferedNumbers() {
    // This uses the ShownPresets config: 25 and 150 shown, 40 named but hidden, 95 enabled.
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n" + ShownPresets));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(u"tblMorePresets"_s);
        QVERIFY(table);
        QList<int> numbers;
        QList<int> ticked;
        for (int row = 0; row < table->rowCount(); ++row) {
            numbers.append(table->item(row, 0)->text().toInt());
            if (table->item(row, 2)->checkState() == Qt::Checked)
                ticked.append(numbers.last());
        }
        QList<int> expected;
        // The expected rows are 10–89 and 100–254, that is 80 + 155 = 235 numbers, with 90–99
        // absent.
        for (int number = 10; number <= 89; ++number)
            expected.append(number);
        for (int number = 100; number <= 254; ++number)
            expected.append(number);
        QCOMPARE(numbers, expected);
        // The file's presets, and no other: 95 is none.
        QCOMPARE(ticked, QList<int>({25, 150}));
        QCOMPARE(table->item(RowOf(table, 25), 1)->text(), u"Pulpit"_s);
        QCOMPARE(table->item(RowOf(table, 40), 1)->text(), u"Organ"_s);
        // 41 is not in the file, so its name cell is empty.
        QCOMPARE(table->item(RowOf(table, 41), 1)->text(), QString());
        // A box of its own that scrolls, not 235 rows in the dialog.
        QVERIFY(table->verticalScrollBar()->maximum() > 0);
        // The table must be shorter than 20 default rows, so its own scroll bar carries the other
        // rows.
        QVERIFY2(table->height() < 20 * table->verticalHeader()->defaultSectionSize(),
                 qPrintable(QString::number(table->height())));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), u"Name"_s);
        QCOMPARE(table->horizontalHeaderItem(2)->text(), u"Button"_s);
    });
}

void TestMorePresets::tableEditsPerCamera_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestMorePresets::tableEditsPerCamera() {
    QFETCH(bool, ok);
    TFakeCamera second;
    // The second camera becomes row 1 of lstCameras; the default camera is row 0.
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() + "\n"));
    QVERIFY(H->Start());
    // The config bytes are snapshotted before the dialog opens, so the Cancel row can require the
    // file to be unchanged byte for byte.
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    OpenSettings([&](TFormSettings *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(u"tblMorePresets"_s);
        NameAndShow(table, 25, u"Pulpit"_s);
        NameAndShow(table, 150, u"Organ"_s);
        // Switching cameras swaps the table's contents. Preset 25, just named and ticked for
        // camera 1, shows up empty and unticked here.
        dialog->findChild<QListWidget *>(u"lstCameras"_s)->setCurrentRow(1);
        // The second camera's table is its own.
        QCOMPARE(table->item(RowOf(table, 25), 2)->checkState(), Qt::Unchecked);
        QCOMPARE(table->item(RowOf(table, 25), 1)->text(), QString());
        NameAndShow(table, 150, u"Choir"_s);
        // Returning to camera 1 must still show its unsaved edit ("Organ"), not camera 2's
        // "Choir".
        dialog->findChild<QListWidget *>(u"lstCameras"_s)->setCurrentRow(0);
        QCOMPARE(table->item(RowOf(table, 150), 1)->text(), u"Organ"_s);
        QTest::mouseClick(dialog->findChild<QPushButton *>(ok ? u"btnOk"_s : u"btnCancel"_s),
                          Qt::LeftButton);
    });
    const QByteArray file = ReadFile(H->Home.ConfigFile());
    if (!ok) {
        QCOMPARE(file, before);
        // After Cancel, only the ten standard buttons exist.
        QCOMPARE(Badges(H->PresetButtons()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        return;
    }
    // The first camera's presets are saved under [presetN] and the second camera's under
    // [camera2.presetN]. Camera 2 gets a section only for the preset it edited.
    QVERIFY(file.contains("[preset25]\nname=Pulpit\nenabled=1\n"));
    QVERIFY(file.contains("[preset150]\nname=Organ\nenabled=1\n"));
    QVERIFY(file.contains("[camera2.preset150]\nname=Choir\nenabled=1\n"));
    QVERIFY(!file.contains("[camera2.preset25]"));
    // Nothing for the presets left alone.
    QVERIFY(!file.contains("[preset26]"));
    // The window's buttons after OK: the ten, then 25 and 150 in ascending order.
    QCOMPARE(Badges(H->PresetButtons()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 25, 150}));
}

void TestMorePresets::tabLeavesTheTable_data() {
    QTest::addColumn<bool>("editing"); // a name being typed when Tab comes
    QTest::newRow("a cell") << false;
    QTest::newRow("a name being typed") << true;
}

void TestMorePresets::tabLeavesTheTable() {
    QFETCH(bool, editing);
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    OpenSettings([&](TFormSettings *dialog) {
        // The dialog has to be the active window for setFocus and the key clicks below to move the
        // focus. The wait allows up to 2 s for that.
        dialog->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow(), 2000);
        auto *table = dialog->findChild<QTableWidget *>(u"tblMorePresets"_s);
        QWidget *before = dialog->findChild<QCheckBox *>(u"chkPresetActive9"_s);
        QWidget *after = dialog->findChild<QComboBox *>(u"cbLanguage"_s);
        const auto focused = [dialog] {
            return dialog->focusWidget();
        };
        // Tab from the last preset's box enters the table, at its first cell.
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(focused(), table);
        QCOMPARE(table->currentRow(), 0);
        // Inside it: the arrows, Ctrl+Tab and Ctrl+Shift+Tab.
        QTest::keyClick(table, Qt::Key_Down);
        // After Down the cell is row 1, column 0. Ctrl+Tab moves one cell right within the table,
        // to (1, 1), instead of leaving it.
        QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(std::pair(table->currentRow(), table->currentColumn()), std::pair(1, 1));
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(std::pair(table->currentRow(), table->currentColumn()), std::pair(1, 0));
        // This moves back to column 1, the name column, so the typed "N" lands in row 1's name
        // cell.
        QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focused(), table);
        if (editing) {
            // The first key opens the editor, which takes the rest.
            QTest::keyClicks(table, u"N"_s);
            // Typing into the table opens an editor, a child of the table, that holds the focus
            // and takes the following keys.
            QVERIFY(focused() != table && table->isAncestorOf(focused()));
            QTest::keyClicks(focused(), u"ave"_s);
        }
        // Tab presses until the focus is out of the table, a bounded count.
        int presses = 0;
        // The cap of 1000 presses stops a table that keeps the focus from hanging the test; the
        // count compare then fails instead.
        while (presses < 1000 && (focused() == table || table->isAncestorOf(focused()))) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            ++presses;
        }
        QCOMPARE(presses, 1);
        QCOMPARE(focused(), after);
        QCOMPARE(table->item(1, 1)->text(), editing ? u"Nave"_s : QString());
        // And back: Shift+Tab enters it and leaves it at once, too.
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab from the combo box lands on the table itself. One more Shift+Tab goes straight
        // back to the last preset box.
        QCOMPARE(focused(), table);
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), before);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

void TestMorePresets::buttonsFollowTheTen() {
    // Preset 3 is disabled, so the list is 0–2, 4–9, then 25 and 150. With 3 gone, index 9 is
    // preset 25 and index 10 is preset 150.
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n[preset3]\nenabled=0\n" + ShownPresets));
    QVERIFY(H->Start());
    const QList<QPushButton *> buttons = H->PresetButtons();
    QCOMPARE(Badges(buttons), QList<int>({0, 1, 2, 4, 5, 6, 7, 8, 9, 25, 150}));
    QCOMPARE(buttons[9]->toolTip(), u"Pulpit"_s);
    // An unnamed preset's tooltip falls back to "Preset" and its number; a named one shows its
    // name.
    QCOMPARE(buttons[10]->toolTip(), u"Preset 150"_s);
}

void TestMorePresets::buttonsRecallAndStoreTheirNumber() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n" + ShownPresets));
    QVERIFY(H->Start());
    const QList<QPushButton *> buttons = H->PresetButtons();
    // That makes twelve buttons: the ten, 25 and 150 (40 is hidden, 95 is in the reserved range).
    // Index 10 is 25 and index 11 is 150.
    QCOMPARE(buttons.size(), 12);
    QTest::mouseClick(buttons[10], Qt::LeftButton);
    QVERIFY(H->WaitForTargets(1));

    QPushButton *last = buttons[11];
    // A synthetic mouse context-menu event at (5, 5) inside the button. The menu is then found as
    // a child of the form and polled until it is visible.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            last->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(last, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = H->Form->findChild<QMenu *>()) && menu->isVisible(), 2000);
    QAction *store = nullptr;
    for (QAction *action : menu->actions())
        if (action->text().startsWith(u"Store current position"_s))
            store = action;
    QVERIFY(store);
    store->trigger();
    // The menu is closed after the action fires. The next wait expects exactly two commands: the
    // earlier recall of 25 and the store on 150.
    menu->close();
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets(), QStringList({Cmd + u"poscall&25"_s, Cmd + u"posset&150"_s}));
}

void TestMorePresets::manyButtonsScrollInsideTheWindow() {
    QByteArray presets;
    // Every number in MorePresetNumbers is enabled, giving the 235 extra buttons on top of the
    // ten.
    for (const int number : MorePresetNumbers())
        presets += "[preset" + QByteArray::number(number) + "]\nenabled=1\n";
    QVERIFY(H->WriteConfig(presets));
    QVERIFY(H->Start());
    QCOMPARE(H->PresetButtons().size(), 10 + 235);
    const QRect available = H->Form->screen()->availableGeometry();
    // The frame must fit the screen's available height, so the buttons scroll inside sbPresets
    // rather than growing the window.
    QVERIFY(H->Form->frameGeometry().height() <= available.height());
    auto *box = H->Control<QScrollArea>(u"sbPresets"_s);
    QVERIFY(box->verticalScrollBar()->maximum() > 0);
    // The last one can be scrolled to.
    box->ensureWidgetVisible(H->PresetButtons().last());
    // QTRY retries because the scroll to the last button may apply only after events are
    // processed.
    QTRY_VERIFY(H->PresetButtons().last()->visibleRegion().isEmpty() == false);
}

void TestMorePresets::numberFieldRecalls_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: nothing, and the field stays
    QTest::addColumn<QString>("reason");
    QTest::newRow("shown past the ten") << u"25"_s << u"poscall&25"_s << QString();
    QTest::newRow("one of the ten") << u"7"_s << u"poscall&7"_s << QString();
    QTest::newRow("leading zeros") << u"025"_s << u"poscall&25"_s << QString();
    // Both 90 and 95 are refused with the reserved-range reason. 40 has a name but enabled=0, and
    // 255 is past 254; both get the "has no button" reason.
    QTest::newRow("reserved") << u"95"_s << QString() << u"Presets 90\u201399 are reserved"_s;
    QTest::newRow("first reserved") << u"90"_s << QString() << u"Presets 90\u201399 are reserved"_s;
    QTest::newRow("no button") << u"40"_s << QString() << u"Preset 40 has no button"_s;
    QTest::newRow("beyond the last") << u"255"_s << QString() << u"Preset 255 has no button"_s;
    // Four typed digits send the first three, so 1500 recalls 150.
    QTest::newRow("four digits are three") << u"1500"_s << u"poscall&150"_s << QString();
}

void TestMorePresets::numberFieldRecalls() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, reason);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n" + ShownPresets));
    QVERIFY(H->Start());
    QLineEdit *field = NumberField();
    QVERIFY(!field->isVisible());
    // Ctrl+P sent to a preset button opens the hidden number field and gives it the focus.
    QTest::keyClick(H->PresetButtons().first(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(field->isVisible());
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    if (sent.isEmpty()) {
        // The 200 ms wait gives a wrongly sent command time to arrive before the target list is
        // required to be empty. The refused field stays open and shows the reason as its
        // placeholder.
        QTest::qWait(200);
        QCOMPARE(H->Targets(), QStringList());
        QVERIFY(field->isVisible());
        QCOMPARE(field->placeholderText(), reason);
        // Still open for the next try.
        QTest::keyClicks(field, u"150"_s);
        QTest::keyClick(field, Qt::Key_Return);
        // sent is overwritten, so the shared checks below verify that the retry with 150 was sent
        // and that the field closed.
        sent = u"poscall&150"_s;
    }
    QVERIFY(H->WaitForTargets(1));
    QCOMPARE(H->Targets(), QStringList{Cmd + sent});
    QVERIFY(!field->isVisible());
}

void TestMorePresets::numberFieldClosesWithoutSteering() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n" + ShownPresets));
    QVERIFY(H->Start());
    QLineEdit *field = NumberField();
    QTest::keyClick(H->Form.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    // A keypad arrow and a main-block digit are text here.
    QTest::keyPress(field, Qt::Key_8, Qt::KeypadModifier);
    QTest::keyRelease(field, Qt::Key_8, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_3);
    QCOMPARE(field->text(), u"83"_s);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    // Opened again it starts empty; the focus leaving closes it.
    QTest::keyClick(H->Form.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(field->text(), QString());
    // Moving the focus to another control closes the field. The wait then confirms that no command
    // was sent for the empty field.
    H->Control<QPushButton>(u"btnSettings"_s)->setFocus(Qt::TabFocusReason);
    QVERIFY(!field->isVisible());
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList());
    // The digits outside it recall at once, as before.
    QTest::keyClick(H->Form.get(), Qt::Key_4);
    QVERIFY(H->WaitForTargets(1));
    QCOMPARE(H->Targets(), QStringList{Cmd + u"poscall&4"_s});
}

// Builds the TApplication before any widget, runs every slot of TestMorePresets, and returns
// qExec's failure count as the exit code.
int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestMorePresets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_morepresets.moc"
