/*
 * Drives the camera list of the settings dialog with simulated mouse and keyboard input through Qt
 * Test, and checks both what its fields show and what Cameras() hands back. Each test builds a
 * fresh TFormSettings in init, fills it through Open with cameras made by Entry, and finds
 * controls by object name through the helpers at the top. Entry writes a camera's number into its
 * host, user, first preset and password, so a row's fields can be traced back to the camera it
 * came from, as Origin also records. Read collects the visible fields into a TCameraView, so one
 * comparison checks a whole camera. A control missing by name stops the whole run through qFatal
 * rather than failing one test.
 */
#include "application.h"
#include "config.h"
#include "formSettings.h"
#include "i18n.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Searches the whole widget tree under the dialog by object name. qFatal ends the process, so a
// renamed control in the form shows up as an abort naming it, not as a null pointer used later.
template <typename T> T *Child(QWidget *dialog, const QString &name) {
    T *control = dialog->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

QLineEdit *Field(QWidget *dialog, const QString &name) {
    return Child<QLineEdit>(dialog, name);
}

QPushButton *Button(QWidget *dialog, const QString &name) {
    return Child<QPushButton>(dialog, name);
}

QListWidget *List(QWidget *dialog) {
    return Child<QListWidget>(dialog, u"lstCameras"_s);
}

// Select-all then Delete, then typing, sends the same key events a person would. The dialog's edit
// handlers see each step, including the empty field between the old and the new text, so Retype
// with an empty string counts as an edit that clears the field.
void Retype(QLineEdit *field, const QString &text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Clicks the centre of the row's rectangle in the viewport, so the dialog reacts as to a user's
// choice; the other tests rely on this storing the fields of the camera being left.
void Choose(QWidget *dialog, int row) {
    QListWidget *list = List(dialog);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// Row order of the list as shown, one caption per row; an unnamed camera's caption is whatever the
// dialog puts there.
QStringList Captions(QWidget *dialog) {
    QStringList captions;
    for (int i = 0; i < List(dialog)->count(); ++i)
        captions.append(List(dialog)->item(i)->text());
    return captions;
}

// Camera number of the given name, with its own address, login and first preset.
TCameraEntry Entry(const QString &name, int number) {
    TCameraEntry entry;
    entry.Config.Name = name;
    entry.Config.Host = u"127.0.0.%1:8%1"_s.arg(number);
    entry.Config.User = u"user%1"_s.arg(number);
    entry.Config.Presets[0].Name = u"Stage %1"_s.arg(number);
    entry.Password = u"secret%1"_s.arg(number);
    return entry;
}

// What the fields show of the camera selected, read the way a person would read them.
struct TCameraView {
    QString Name;
    // The name field's placeholder, which carries the caption of an unnamed camera.
    QString Placeholder;
    QString Host;
    QString User;
    QString Password;
    // One entry per preset button, in button order; Ticked runs parallel to it.
    QStringList Presets;
    QList<bool> Ticked;

    // Defaulted memberwise comparison, so QCOMPARE on two views checks every field and every
    // preset at once.
    friend bool operator==(const TCameraView &, const TCameraView &) = default;
};

// Reads only what the controls currently display; nothing comes from Cameras(), so a comparison
// against it tests the screen itself.
TCameraView Read(QWidget *dialog) {
    TCameraView view;
    view.Name = Field(dialog, u"edCameraName"_s)->text();
    view.Placeholder = Field(dialog, u"edCameraName"_s)->placeholderText();
    view.Host = Field(dialog, u"edCameraHost"_s)->text();
    view.User = Field(dialog, u"edCameraUser"_s)->text();
    view.Password = Field(dialog, u"edCameraPassword"_s)->text();
    for (int i = 0; i < PresetButtonCount; ++i) {
        view.Presets.append(Field(dialog, u"edPresetName%1"_s.arg(i))->text());
        view.Ticked.append(Child<QCheckBox>(dialog, u"chkPresetActive%1"_s.arg(i))->isChecked());
    }
    return view;
}

// Names a camera without its own preset names shows, numbered from 0, for example "Preset 4" for
// the fifth button.
QStringList DefaultPresets() {
    QStringList names;
    for (int i = 0; i < PresetButtonCount; ++i)
        names.append(u"Preset %1"_s.arg(i));
    return names;
}

// The index among the given cameras that each row came from; the tests expect -1 for cameras added
// in the dialog.
QList<int> Origins(const QList<TCameraEntry> &cameras) {
    QList<int> origins;
    for (const TCameraEntry &camera : cameras)
        origins.append(camera.Origin);
    return origins;
}

} // namespace

// Every private slot is a test; Qt Test calls init before and cleanup after each one, once per
// data row for the data-driven tests.
class TestSettingsCameras : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listEdits_data();
    void listEdits();
    void fieldsStayWithTheirCamera();
    void newCameraAsAFreshFile();
    void sixteenAtMostOneAtLeast();
    void passwordsStayPerCamera();
    void userInAnyCameraWantsTheLogin();
    void invalidHostRefusesOk_data();
    void invalidHostRefusesOk();
    void presetNamesAsShown_data();
    void presetNamesAsShown();
    void pictureChoiceFollowsTheHost_data();
    void pictureChoiceFollowsTheHost();
    void otherPictureRefusesOk_data();
    void otherPictureRefusesOk();
    void addressWithLoginFillsTheFields_data();
    void addressWithLoginFillsTheFields();
    void storedAddressWithLoginStaysAsItIs();

private:
    // Shows the dialog with the given cameras.
    TFormSettings *Open(const QList<TCameraEntry> &cameras, int selected);

    // Owned here so that each test, and each data row, starts from a dialog nobody has touched.
    std::unique_ptr<TFormSettings> FDialog;
};

void TestSettingsCameras::init() {
    // Set before the dialog is built, since the expected captions and messages below are English
    // text.
    CurrentLanguage = lngEN;
    // No parent, so the unique_ptr alone decides when the dialog goes.
    FDialog = std::make_unique<TFormSettings>(nullptr);
}

void TestSettingsCameras::cleanup() {
    FDialog.reset();
}

// Cameras are set before the dialog is shown, with the given row selected. Waiting for the window
// to be exposed makes later clicks at widget coordinates land; if it never shows, the run stops.
TFormSettings *TestSettingsCameras::Open(const QList<TCameraEntry> &cameras, int selected) {
    FDialog->SetCameras(cameras, selected);
    FDialog->show();
    if (!QTest::qWaitForWindowExposed(FDialog.get()))
        qFatal("the dialog did not show");
    return FDialog.get();
}

void TestSettingsCameras::listEdits_data() {
    // Steps: "add", "remove", "up", "down", "name=<text>" into the selected
    // camera, or a row number to click. Cameras A, B and an unnamed one given.
    QTest::addColumn<QStringList>("steps");
    // Captions expected in row order after the steps.
    QTest::addColumn<QStringList>("captions");
    // Origin expected for each row, -1 for an added camera.
    QTest::addColumn<QList<int>>("origins");
    // The row expected to be current, both in the list and in SelectedCamera().
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<bool>>("enabled"); // add, remove, up, down

    // With the middle of three rows selected, nothing is at an end, so all four buttons are
    // enabled.
    const QList<bool> middle = {true, true, true, true};
    // The unnamed third camera takes its caption from its place: row 2 gives "Camera 3".
    QTest::newRow("as given") << QStringList() << QStringList({u"A"_s, u"B"_s, u"Camera 3"_s})
                              << QList<int>({0, 1, 2}) << 1 << middle;
    // The typed name is trimmed for the caption: "  Stage " shows as "Stage".
    QTest::newRow("renamed") << QStringList({u"name=  Stage "_s})
                             << QStringList({u"A"_s, u"Stage"_s, u"Camera 3"_s})
                             << QList<int>({0, 1, 2}) << 1 << middle;
    // An emptied name falls back to the place caption, row 1 giving "Camera 2".
    QTest::newRow("name emptied") << QStringList({u"name="_s})
                                  << QStringList({u"A"_s, u"Camera 2"_s, u"Camera 3"_s})
                                  << QList<int>({0, 1, 2}) << 1 << middle;
    // Each add appends at the end and selects the new row, so after two the selection is row 4 and
    // Down is disabled at the bottom.
    QTest::newRow("two added") << QStringList({u"add"_s, u"add"_s})
                               << QStringList(
                                      {u"A"_s, u"B"_s, u"Camera 3"_s, u"Camera 4"_s, u"Camera 5"_s})
                               << QList<int>({0, 1, 2, -1, -1}) << 4
                               << QList<bool>({true, true, true, false});
    // The added camera is named "Hall"; clicking row 0 then disables Up at the top.
    QTest::newRow("added and named")
        << QStringList({u"add"_s, u"name=Hall"_s, u"0"_s})
        << QStringList({u"A"_s, u"B"_s, u"Camera 3"_s, u"Hall"_s}) << QList<int>({0, 1, 2, -1}) << 0
        << QList<bool>({true, true, false, true});
    // Up swaps B with A and the selection follows B to row 0.
    QTest::newRow("up to the top")
        << QStringList({u"up"_s}) << QStringList({u"B"_s, u"A"_s, u"Camera 3"_s})
        << QList<int>({1, 0, 2}) << 0 << QList<bool>({true, true, false, true});
    // Down moves B to the end; the unnamed camera, now at row 1, is captioned "Camera 2".
    QTest::newRow("down to the bottom")
        << QStringList({u"down"_s}) << QStringList({u"A"_s, u"Camera 2"_s, u"B"_s})
        << QList<int>({0, 2, 1}) << 2 << QList<bool>({true, true, true, false});
    // An unnamed camera is named after its place.
    QTest::newRow("unnamed moved up twice")
        << QStringList({u"2"_s, u"up"_s, u"up"_s}) << QStringList({u"Camera 1"_s, u"A"_s, u"B"_s})
        << QList<int>({2, 0, 1}) << 0 << QList<bool>({true, true, false, true});
    // Removing B leaves the unnamed camera at row 1, now the last row, so the selection stays on
    // row 1 and Down is disabled.
    QTest::newRow("middle removed")
        << QStringList({u"remove"_s}) << QStringList({u"A"_s, u"Camera 2"_s}) << QList<int>({0, 2})
        << 1 << QList<bool>({true, true, true, false});
    // After removing the last row the selection falls back to the new last row, 1.
    QTest::newRow("last removed") << QStringList({u"2"_s, u"remove"_s})
                                  << QStringList({u"A"_s, u"B"_s}) << QList<int>({0, 1}) << 1
                                  << QList<bool>({true, true, true, false});
    // Removing row 0 twice leaves only the unnamed camera; with one camera Remove, Up and Down are
    // all disabled.
    QTest::newRow("all but one removed")
        << QStringList({u"0"_s, u"remove"_s, u"remove"_s}) << QStringList({u"Camera 1"_s})
        << QList<int>({2}) << 0 << QList<bool>({true, false, false, false});
    // The added camera moves up to row 2 and is removed there, so the given three stay and row 2
    // stays selected.
    QTest::newRow("added, moved up, removed")
        << QStringList({u"add"_s, u"up"_s, u"remove"_s})
        << QStringList({u"A"_s, u"B"_s, u"Camera 3"_s}) << QList<int>({0, 1, 2}) << 2
        << QList<bool>({true, true, true, false});
}

void TestSettingsCameras::listEdits() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, origins);
    QFETCH(int, selected);
    QFETCH(QList<bool>, enabled);
    // B, at row 1, is selected at the start, matching the rows that expect row 1.
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), Entry(u"B"_s, 2), Entry(QString(), 3)}, 1);
    for (const QString &step : steps) {
        // The text after the five-character prefix is retyped into the name; "name=" alone empties
        // the field.
        if (step.startsWith(u"name="))
            Retype(Field(dialog, u"edCameraName"_s), step.mid(5));
        else if (step == u"add")
            QTest::mouseClick(Button(dialog, u"btnCameraAdd"_s), Qt::LeftButton);
        else if (step == u"remove")
            QTest::mouseClick(Button(dialog, u"btnCameraRemove"_s), Qt::LeftButton);
        else if (step == u"up")
            QTest::mouseClick(Button(dialog, u"btnCameraUp"_s), Qt::LeftButton);
        else if (step == u"down")
            QTest::mouseClick(Button(dialog, u"btnCameraDown"_s), Qt::LeftButton);
        else
            Choose(dialog, step.toInt());
    }
    QCOMPARE(Captions(dialog), captions);
    QCOMPARE(List(dialog)->currentRow(), selected);
    // The dialog's own idea of the selection must agree with the list widget.
    QCOMPARE(dialog->SelectedCamera(), selected);
    const QList<TCameraEntry> cameras = dialog->Cameras();
    QCOMPARE(Origins(cameras), origins);
    // Each camera keeps its own fields through the moves.
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        const int origin = cameras[i].Origin;
        const QString host = origin < 0 ? DefaultCameraHost : u"127.0.0.%1:8%1"_s.arg(origin + 1);
        QCOMPARE(cameras[i].Config.Host, host);
        // Added cameras have no password to compare.
        if (origin >= 0)
            QCOMPARE(cameras[i].Password, u"secret%1"_s.arg(origin + 1));
    }
    // Same order as the enabled column: add, remove, up, down.
    const QList<bool> shown = {Button(dialog, u"btnCameraAdd"_s)->isEnabled(),
                               Button(dialog, u"btnCameraRemove"_s)->isEnabled(),
                               Button(dialog, u"btnCameraUp"_s)->isEnabled(),
                               Button(dialog, u"btnCameraDown"_s)->isEnabled()};
    QCOMPARE(shown, enabled);
}

void TestSettingsCameras::fieldsStayWithTheirCamera() {
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), Entry(u"B"_s, 2)}, 0);
    Retype(Field(dialog, u"edCameraName"_s), u"Pulpit"_s);
    // Blanks, scheme and path are typed here; what is stored later is only host and port.
    Retype(Field(dialog, u"edCameraHost"_s), u" http://127.0.0.9:8080/cgi "_s);
    Retype(Field(dialog, u"edCameraUser"_s), u" admin "_s);
    Retype(Field(dialog, u"edPresetName3"_s), u"Door"_s);
    // Every preset is ticked as given, so this click unticks preset 5 of camera A.
    QTest::mouseClick(Child<QCheckBox>(dialog, u"chkPresetActive5"_s), Qt::LeftButton);
    // A snapshot of A's fields as edited, for comparison after switching away and back.
    const TCameraView first = Read(dialog);

    Choose(dialog, 1);
    TCameraView second = Read(dialog);
    QCOMPARE(second.Name, u"B"_s);
    // B has a name, yet the placeholder still carries its place caption.
    QCOMPARE(second.Placeholder, u"Camera 2"_s);
    QCOMPARE(second.Host, u"127.0.0.2:82"_s);
    QCOMPARE(second.User, u"user2"_s);
    QStringList presets = DefaultPresets();
    presets[0] = u"Stage 2"_s;
    QCOMPARE(second.Presets, presets);
    QCOMPARE(second.Ticked, QList<bool>(PresetButtonCount, true));
    // An edit on B alone, to check that it does not leak into A.
    Retype(Field(dialog, u"edPresetName3"_s), u"Window"_s);
    second = Read(dialog);

    Choose(dialog, 0);
    // Switching back shows exactly what was typed into A, so the edits were kept per camera and
    // not lost on the switch.
    QCOMPARE(Read(dialog), first);
    Choose(dialog, 1);
    QCOMPARE(Read(dialog), second);

    const QList<TCameraEntry> cameras = dialog->Cameras();
    QCOMPARE(cameras.size(), 2);
    // Stored as the single camera's fields always were: the host reduced, the user trimmed.
    QCOMPARE(cameras[0].Config.Name, u"Pulpit"_s);
    QCOMPARE(cameras[0].Config.Host, u"127.0.0.9:8080"_s);
    QCOMPARE(cameras[0].Config.User, u"admin"_s);
    QCOMPARE(cameras[0].Config.Presets[3].Name, u"Door"_s);
    QVERIFY(!cameras[0].Config.Presets[5].Enabled);
    QCOMPARE(cameras[1].Config.Presets[3].Name, u"Window"_s);
    QVERIFY(cameras[1].Config.Presets[5].Enabled);
    // The list caption follows the renamed camera.
    QCOMPARE(Captions(dialog), QStringList({u"Pulpit"_s, u"B"_s}));
}

void TestSettingsCameras::newCameraAsAFreshFile() {
    TFormSettings *dialog = Open({Entry(u"A"_s, 1)}, 0);
    // With one camera, the new one lands at row 1 and is selected.
    QTest::mouseClick(Button(dialog, u"btnCameraAdd"_s), Qt::LeftButton);
    const TCameraView view = Read(dialog);
    QCOMPARE(view.Name, QString());
    QCOMPARE(view.Placeholder, u"Camera 2"_s);
    QCOMPARE(view.Host, DefaultCameraHost);
    QCOMPARE(view.User, QString());
    QCOMPARE(view.Password, QString());
    QCOMPARE(view.Presets, DefaultPresets());
    QCOMPARE(view.Ticked, QList<bool>(PresetButtonCount, true));
    // Ready for its name.
    QCOMPARE(dialog->focusWidget(), Field(dialog, u"edCameraName"_s));
    // Cameras() ends with the camera just added.
    const TCameraEntry added = dialog->Cameras().last();
    QCOMPARE(added.Origin, -1);
    QVERIFY(!added.PasswordEdited);
    // A preset far from the first still gets its default name as text.
    QCOMPARE(added.Config.Presets[9].Name, u"Preset 9"_s);
}

void TestSettingsCameras::sixteenAtMostOneAtLeast() {
    TFormSettings *dialog = Open({Entry(u"A"_s, 1)}, 0);
    QPushButton *add = Button(dialog, u"btnCameraAdd"_s);
    QPushButton *remove = Button(dialog, u"btnCameraRemove"_s);
    // With a single camera Remove starts disabled.
    QVERIFY(!remove->isEnabled());
    // Bounded at 20 so that an Add button that never disables cannot loop forever; the loop stops
    // once Add is disabled.
    for (int i = 0; i < 20 && add->isEnabled(); ++i)
        QTest::mouseClick(add, Qt::LeftButton);
    // Pins the limit, so the counts below really test 16.
    QCOMPARE(MaxCameras, 16);
    QCOMPARE(List(dialog)->count(), MaxCameras);
    QCOMPARE(dialog->Cameras().size(), MaxCameras);
    QVERIFY(remove->isEnabled());
    // Removal always takes the selected row, which is the newest one.
    for (int i = 0; i < 20 && remove->isEnabled(); ++i)
        QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(add->isEnabled());
    const QList<TCameraEntry> cameras = dialog->Cameras();
    QCOMPARE(cameras.size(), 1);
    // The last one added went first; the camera given stays.
    QCOMPARE(cameras[0].Origin, 0);
    QCOMPARE(Captions(dialog), QStringList({u"A"_s}));
}

void TestSettingsCameras::passwordsStayPerCamera() {
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), Entry(u"B"_s, 2)}, 0);
    QLineEdit *password = Field(dialog, u"edCameraPassword"_s);
    // The password field masks its text.
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->text(), u"secret1"_s);
    Choose(dialog, 1);
    QCOMPARE(password->text(), u"secret2"_s);
    // End then "x" appends to B's password, making secret2x.
    QTest::keyClick(password, Qt::Key_End);
    QTest::keyClicks(password, u"x"_s);
    Choose(dialog, 0);
    // A still shows its own password after the switch.
    QCOMPARE(password->text(), u"secret1"_s);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QList<TCameraEntry> cameras = dialog->Cameras();
    QCOMPARE(cameras[0].Password, u"secret1"_s);
    // A untouched counts as not edited.
    QVERIFY(!cameras[0].PasswordEdited);
    QCOMPARE(cameras[1].Password, u"secret2x"_s);
    QVERIFY(cameras[1].PasswordEdited);
    // Emptied counts as edited: the keyring is to forget it.
    Retype(password, QString());
    cameras = dialog->Cameras();
    QCOMPARE(cameras[0].Password, QString());
    QVERIFY(cameras[0].PasswordEdited);
    QCOMPARE(cameras[1].Password, u"secret2x"_s);
}

void TestSettingsCameras::userInAnyCameraWantsTheLogin() {
    TCameraEntry first = Entry(u"A"_s, 1);
    first.Config.User.clear();
    TCameraEntry second = Entry(u"B"_s, 2);
    second.Config.User.clear();
    TFormSettings *dialog = Open({first, second}, 0);
    // Records every emission of LoginWanted from here on.
    QSignalSpy wanted(dialog, &TFormSettings::LoginWanted);
    Choose(dialog, 1);
    // Switching cameras alone does not ask for the login.
    QCOMPARE(wanted.size(), 0);
    QTest::keyClicks(Field(dialog, u"edCameraUser"_s), u"op"_s);
    // At least one, since each keystroke may emit again.
    QVERIFY(wanted.size() >= 1);
    QCOMPARE(dialog->Cameras()[1].Config.User, u"op"_s);
    // The user typed went to camera B only.
    QCOMPARE(dialog->Cameras()[0].Config.User, QString());
}

void TestSettingsCameras::invalidHostRefusesOk_data() {
    // Camera A is always valid; the third is given an empty host.
    QTest::addColumn<QString>("host"); // of the second camera
    // The row current when OK is first pressed.
    QTest::addColumn<int>("shown");    // the row shown at OK
    // OK sent as Return on the dialog rather than a click.
    QTest::addColumn<bool>("returnKey");
    QTest::newRow("empty, other camera shown") << QString() << 0 << false;
    QTest::newRow("blanks, itself shown") << u"   "_s << 1 << false;
    QTest::newRow("credentials, Return") << u"user@127.0.0.1"_s << 0 << true;
    QTest::newRow("path, third shown") << u"127.0.0.1/cgi"_s << 2 << false;
    // A port above 65535.
    QTest::newRow("port out of range") << u"127.0.0.1:70000"_s << 0 << true;
}

void TestSettingsCameras::invalidHostRefusesOk() {
    QFETCH(QString, host);
    QFETCH(int, shown);
    QFETCH(bool, returnKey);
    TCameraEntry second = Entry(u"B"_s, 2);
    second.Config.Host = host;
    // The third one is wrong too: the first wrong one is shown.
    TCameraEntry third = Entry(u"C"_s, 3);
    third.Config.Host.clear();
    // Opened with the row of the data column selected.
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), second, third}, shown);
    auto *note = Child<QLabel>(dialog, u"lblHostInvalid"_s);
    // The note stays hidden until OK is refused.
    QVERIFY(!note->isVisible());
    const auto pressOk = [&] {
        if (returnKey)
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            QTest::mouseClick(Button(dialog, u"btnOk"_s), Qt::LeftButton);
    };
    // Refused: the dialog stays open with no result, and moves to row 1 because the second camera
    // is the first wrong one in list order.
    pressOk();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), 0);
    QCOMPARE(List(dialog)->currentRow(), 1);
    QLineEdit *field = Field(dialog, u"edCameraHost"_s);
    // The wrong text is left as written, not cleared or reduced.
    QCOMPARE(field->text(), host);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), u"Not a valid camera address: an IP address or a host name, "
                           u"optionally with :port."_s);
    QCOMPARE(dialog->focusWidget(), field);
    // Corrected, the next wrong one is shown, and then OK goes through.
    Retype(field, u"[::1]:8082"_s);
    // Any edit of the host hides the note again.
    QVERIFY(!note->isVisible());
    // The second attempt finds the third camera's empty host.
    pressOk();
    QVERIFY(dialog->isVisible());
    QCOMPARE(List(dialog)->currentRow(), 2);
    QVERIFY(note->isVisible());
    // A host without a port is accepted.
    Retype(field, u"127.0.0.3"_s);
    pressOk();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(mrOk));
    // The bracketed address with port is stored as typed.
    QCOMPARE(dialog->Cameras()[1].Config.Host, u"[::1]:8082"_s);
    // At close the selection is the row last shown, row 2.
    QCOMPARE(dialog->SelectedCamera(), 2);
}

void TestSettingsCameras::presetNamesAsShown_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // A null name shows the default of its place, while an empty string stays empty.
    QTest::newRow("none given") << QString() << u"Preset 4"_s;
    QTest::newRow("empty") << u""_s << QString();
    // A default in another language, at this same preset number, shows as the English default.
    QTest::newRow("German default") << u"Position 4"_s << u"Preset 4"_s;
    QTest::newRow("Polish default") << u"Pozycja 4"_s << u"Preset 4"_s;
    // Another preset's default text, here number 3 in slot 4, is kept as a name of its own.
    QTest::newRow("another preset's default") << u"Position 3"_s << u"Position 3"_s;
    QTest::newRow("own name") << u"Altar"_s << u"Altar"_s;
}

void TestSettingsCameras::presetNamesAsShown() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TCameraEntry second = Entry(u"B"_s, 2);
    second.Config.Presets[4].Name = stored;
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), second}, 0);
    Choose(dialog, 1);
    QCOMPARE(Field(dialog, u"edPresetName4"_s)->text(), shown);
    // What the field holds goes back, the default as text.
    const TPresetConfig back = dialog->Cameras()[1].Config.Presets[4];
    QCOMPARE(back.Name, shown);
    // Whether null or empty, the name comes back empty exactly when the field is empty.
    QCOMPARE(back.Name.isEmpty(), shown.isEmpty());
    // The preset stays ticked, as Entry gives it.
    QVERIFY(back.Enabled);
}

void TestSettingsCameras::pictureChoiceFollowsTheHost_data() {
    // Camera 2 at 127.0.0.2:82 is given an address of each kind, is left and
    // shown again, and moves to 127.0.0.7:87.
    QTest::addColumn<QString>("stored");
    // Index the picture source box is expected to show for camera 2.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("atNewHost");
    // Without a picture address the second stream is chosen, and nothing is stored after the move.
    QTest::newRow("second stream") << QString() << int(psSecondStream) << QString();
    // The stream address on the camera's own host is seen as the first stream and follows the
    // host.
    QTest::newRow("first stream") << u"rtsp://127.0.0.2:554/1"_s << int(psFirstStream)
                                  << u"rtsp://127.0.0.7:554/1"_s;
    // A snapshot URL on host and port is recognised and follows the host with its port.
    QTest::newRow("snapshots") << u"http://127.0.0.2:82/snapshot.jpg"_s << int(psSnapshots)
                               << u"http://127.0.0.7:87/snapshot.jpg"_s;
    // Any other address stays as it is when the host moves.
    QTest::newRow("other") << u"rtsp://127.0.0.2:8554/main"_s << int(psOtherAddress)
                           << u"rtsp://127.0.0.2:8554/main"_s;
    // Written by hand: not refused for being kept.
    QTest::newRow("other, not RTSP")
        << u"http://127.0.0.9/cam.jpg"_s << int(psOtherAddress) << u"http://127.0.0.9/cam.jpg"_s;
}

void TestSettingsCameras::pictureChoiceFollowsTheHost() {
    QFETCH(QString, stored);
    QFETCH(int, source);
    QFETCH(QString, atNewHost);
    TCameraEntry second = Entry(u"B"_s, 2);
    second.Config.Picture = stored;
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), second}, 0);
    auto *choice = Child<QComboBox>(dialog, u"cbPictureSource"_s);
    QLineEdit *address = Field(dialog, u"edPictureAddress"_s);
    // Camera A, given no picture address, starts on the second stream with the address field
    // hidden.
    QCOMPARE(choice->currentIndex(), int(psSecondStream));
    QVERIFY(!address->isVisible());
    Choose(dialog, 1);
    QCOMPARE(choice->currentIndex(), source);
    // The address field is shown only for another address, and holds the stored text only then.
    QCOMPARE(address->isVisible(), source == psOtherAddress);
    QCOMPARE(address->text(), source == psOtherAddress ? stored : QString());
    // The first camera's choice stays its own.
    Choose(dialog, 0);
    // Set directly on the box, so A gets the first stream without a click.
    choice->setCurrentIndex(psFirstStream);
    Choose(dialog, 1);
    QCOMPARE(choice->currentIndex(), source);
    QList<TCameraEntry> cameras = dialog->Cameras();
    // The first stream is stored as an RTSP address on A's host without its HTTP port, at 554 with
    // path /1.
    QCOMPARE(cameras[0].Config.Picture, u"rtsp://127.0.0.1:554/1"_s);
    QCOMPARE(cameras[1].Config.Picture, stored);
    // B's host changes, and leaving B stores the new picture address.
    Retype(Field(dialog, u"edCameraHost"_s), u"127.0.0.7:87"_s);
    Choose(dialog, 0);
    cameras = dialog->Cameras();
    QCOMPARE(cameras[1].Config.Picture, atNewHost);
    Choose(dialog, 1);
    QCOMPARE(choice->currentIndex(), source);
    // Return accepts the dialog, as no host or picture address is wrong.
    QTest::keyClick(dialog, Qt::Key_Return);
    QCOMPARE(dialog->result(), int(mrOk));
    QCOMPARE(dialog->Cameras()[1].Config.Picture, atNewHost);
}

void TestSettingsCameras::otherPictureRefusesOk_data() {
    // Each value is refused as camera 2's other address.
    QTest::addColumn<QString>("typed"); // camera 2's other address
    QTest::newRow("empty") << QString();
    QTest::newRow("http") << u"http://127.0.0.2/snapshot.jpg"_s;
    QTest::newRow("without scheme") << u"127.0.0.2:554/1"_s;
}

void TestSettingsCameras::otherPictureRefusesOk() {
    QFETCH(QString, typed);
    TFormSettings *dialog = Open({Entry(u"A"_s, 1), Entry(u"B"_s, 2)}, 1);
    // Camera 2 is selected, so its source becomes another address.
    Child<QComboBox>(dialog, u"cbPictureSource"_s)->setCurrentIndex(psOtherAddress);
    QLineEdit *address = Field(dialog, u"edPictureAddress"_s);
    QTest::keyClicks(address, typed);
    // Camera 2 is left before OK, so the refusal has to bring it back.
    Choose(dialog, 0);
    auto *note = Child<QLabel>(dialog, u"lblPictureInvalid"_s);
    QTest::mouseClick(Button(dialog, u"btnOk"_s), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(List(dialog)->currentRow(), 1);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), u"Not an RTSP address: rtsp:// and a host, such as "
                           u"rtsp://192.0.2.1:554/1."_s);
    // Focus goes to the picture address field, whose text is left as typed.
    QCOMPARE(dialog->focusWidget(), address);
    QCOMPARE(address->text(), typed);
    // The blanks around the address are trimmed when it is stored.
    Retype(address, u" rtsp://127.0.0.2:8554/main "_s);
    QVERIFY(!note->isVisible());
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(mrOk));
    QCOMPARE(dialog->Cameras()[1].Config.Picture, u"rtsp://127.0.0.2:8554/main"_s);
}

void TestSettingsCameras::addressWithLoginFillsTheFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed"); // else pasted
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password"); // the camera's own is secret1
    QTest::addColumn<QString>("stored");   // the host at OK
    // A pasted URL becomes scheme, host and port alone, with no trailing slash, and its user and
    // password go to their fields.
    QTest::newRow("pasted URL") << u"http://admin:pw@127.0.0.1:8104/"_s << false
                                << u"http://127.0.0.1:8104"_s << u"admin"_s << u"pw"_s
                                << u"127.0.0.1:8104"_s;
    // Typed, the slash after the login arrives as a key of its own and stays.
    QTest::newRow("typed URL") << u"http://admin:pw@127.0.0.1:8104/"_s << true
                               << u"http://127.0.0.1:8104/"_s << u"admin"_s << u"pw"_s
                               << u"127.0.0.1:8104"_s;
    // Percent escapes in user and password are decoded; the bracketed address keeps its port.
    QTest::newRow("percent-encoded")
        << u"http://op%40site:p%3Aw%C3%B6rd@[::1]:8080/x"_s << false << u"http://[::1]:8080"_s
        << u"op@site"_s << u"p:w\u00f6rd"_s << u"[::1]:8080"_s;
    // Without a password the one there stays.
    QTest::newRow("user alone") << u"viewer@127.0.0.2"_s << false << u"127.0.0.2"_s << u"viewer"_s
                                << u"secret1"_s << u"127.0.0.2"_s;
}

void TestSettingsCameras::addressWithLoginFillsTheFields() {
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, stored);
    TFormSettings *dialog = Open({Entry(u"A"_s, 1)}, 0);
    QLineEdit *host = Field(dialog, u"edCameraHost"_s);
    QLineEdit *passwordField = Field(dialog, u"edCameraPassword"_s);
    // Records every text the host field held, to prove the login never appeared there.
    QSignalSpy hostTexts(host, &QLineEdit::textChanged);
    // Emptied first, so the typed or pasted text stands alone.
    Retype(host, QString());
    if (typed) {
        QTest::keyClicks(host, text);
    } else {
        // Pasted through the system clipboard with Ctrl+V, as a person would.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(host->text(), address);
    QCOMPARE(Field(dialog, u"edCameraUser"_s)->text(), user);
    QCOMPARE(passwordField->text(), password);
    QCOMPARE(passwordField->echoMode(), QLineEdit::Password);
    // Not for a moment in the address field, nor in its undo history.
    for (const QList<QVariant> &change : hostTexts)
        QVERIFY2(!change.first().toString().contains(u'@'), qPrintable(change.first().toString()));
    // A paste leaves nothing to undo; typing, what came after the login.
    QCOMPARE(host->isUndoAvailable(), typed);
    // Undoes step by step, at most 100 times, checking each state left in the history.
    for (int i = 0; i < 100 && host->isUndoAvailable(); ++i) {
        QTest::keyClick(host, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(!host->text().contains(u'@'), qPrintable(host->text()));
    }
    // One more undo, past the end of the history, must not bring the login back either.
    QTest::keyClick(host, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(!host->text().contains(u'@'), qPrintable(host->text()));
    // Redo back to the newest state, which must be the cleaned address.
    while (host->isRedoAvailable())
        host->redo();
    QCOMPARE(host->text(), address);
    QTest::mouseClick(Button(dialog, u"btnOk"_s), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(mrOk));
    const TCameraEntry camera = dialog->Cameras().first();
    // The stored host has neither scheme nor path.
    QCOMPARE(camera.Config.Host, stored);
    QCOMPARE(camera.Config.User, user);
    QCOMPARE(camera.Password, password);
    // Counts as edited only when the password differs from the camera's own.
    QCOMPARE(camera.PasswordEdited, password != u"secret1"_s);
}

void TestSettingsCameras::storedAddressWithLoginStaysAsItIs() {
    // Written into the file by hand: shown as it is, and refused at OK.
    TCameraEntry camera = Entry(u"A"_s, 1);
    camera.Config.Host = u"op:pw@127.0.0.1"_s;
    TFormSettings *dialog = Open({camera}, 0);
    QLineEdit *host = Field(dialog, u"edCameraHost"_s);
    QCOMPARE(host->text(), u"op:pw@127.0.0.1"_s);
    // Entering and leaving the field, Return in it: seen again, not taken apart.
    host->setFocus();
    // Return in the field neither splits the address nor closes the dialog.
    QTest::keyClick(host, Qt::Key_Return);
    Field(dialog, u"edCameraName"_s)->setFocus();
    QCOMPARE(host->text(), u"op:pw@127.0.0.1"_s);
    QCOMPARE(Field(dialog, u"edCameraUser"_s)->text(), u"user1"_s);
    QCOMPARE(Field(dialog, u"edCameraPassword"_s)->text(), u"secret1"_s);
    QVERIFY(dialog->isVisible());
    QVERIFY(Child<QLabel>(dialog, u"lblHostInvalid"_s)->isVisible());
    // An edit of it takes the login out.
    QTest::keyClick(host, Qt::Key_End);
    QTest::keyClicks(host, u"0"_s);
    QCOMPARE(host->text(), u"127.0.0.10"_s);
    QCOMPARE(Field(dialog, u"edCameraUser"_s)->text(), u"op"_s);
    QCOMPARE(Field(dialog, u"edCameraPassword"_s)->text(), u"pw"_s);
    QVERIFY(dialog->Cameras().first().PasswordEdited);
}

int main(int argc, char **argv) {
    // The application object is created before any widget.
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestSettingsCameras test;
    // qExec takes the command line too, so single tests or data rows can be chosen when run.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingscameras.moc"
