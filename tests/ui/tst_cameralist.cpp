// The window's cameras as the settings dialog changes them: each camera keeps
// its own worker, and nothing of an input reaches a camera it was not meant for.

#include "application.h"
#include "formMain.h"
#include "formSettings.h"
#include "padbutton.h"
#include "presetbar.h"
#include "presetbutton.h"
#include "presetpicturecache.h"
#include "uitestsupport.h"

#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Copied once so the expected command lists can be built by concatenation.
const QString Cmd = CommandPrefix;

QByteArray Jpeg(Qt::GlobalColor colour) {
    QImage picture(64, 36, QImage::Format_RGB32);
    // A solid fill keeps the centre pixel close to the colour after lossy JPEG coding.
    picture.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return jpeg;
}

bool IsColour(const QImage &picture, Qt::GlobalColor colour) {
    if (picture.isNull())
        return false;
    // A null picture never matches. Each channel of the centre pixel may differ by up to 23. For
    // example, a seen colour of (250, 5, 10) against red (255, 0, 0) differs by 5, 5 and 10 and
    // matches.
    const QColor seen = picture.pixelColor(picture.rect().center());
    const QColor wanted(colour);
    return qAbs(seen.red() - wanted.red()) < 24 && qAbs(seen.green() - wanted.green()) < 24 &&
           qAbs(seen.blue() - wanted.blue()) < 24;
}

} // namespace

// init gives each test a fresh harness and cleanup discards it, so configs and fake cameras do not
// carry over between tests.
class TestCameraList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addedCameraIsDrivenAlone();
    void removingTheSelectedStopsItFirst();
    void focusHeldAcrossACameraSwitch();
    void switchShowsOnlyTheSelectedCamerasPictures();

private:
    // Settings: a second camera at the given address, OK.
    void AddCamera(const QString &host);
    QPushButton *CameraButton(int number) const;
    QImage PictureOf(int preset) const;

    std::unique_ptr<TMainFormHarness> H;
};

void TestCameraList::init() {
    H = std::make_unique<TMainFormHarness>();
}

void TestCameraList::cleanup() {
    H.reset();
}

void TestCameraList::AddCamera(const QString &host) {
    // The dialog handler is set up before the settings button is clicked, because the dialog opens
    // modally from that click. selectAll makes the typed host replace whatever the new entry
    // shows, and Return accepts the dialog.
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnCameraAdd"_s), Qt::LeftButton);
        auto *edit = dialog->findChild<QLineEdit *>(u"edCameraHost"_s);
        edit->selectAll();
        QTest::keyClicks(edit, host);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
}

QPushButton *TestCameraList::CameraButton(int number) const {
    // number is one-based, as in the button object names.
    return H->Form->findChild<QPushButton *>(u"btnCamera"_s + QString::number(number));
}

void TestCameraList::addedCameraIsDrivenAlone() {
    // A config holding only the language gives the harness's own camera alone, so the bar stays
    // hidden.
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    // One camera: no bar.
    QVERIFY(!H->Control<QWidget>(u"barCameras"_s)->isVisible());
    TFakeCamera second;
    AddCamera(second.host());
    QTRY_VERIFY(H->Control<QWidget>(u"barCameras"_s)->isVisible());
    QVERIFY(CameraButton(1)->isChecked());
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    QVERIFY(CameraButton(2)->isChecked());
    auto *up = H->Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    // Both press and release go to the second camera only, while the first camera, H->Targets(),
    // receives nothing.
    QTRY_COMPARE(TargetsOf(second), QStringList({Cmd + u"up&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
    QCOMPARE(H->Targets(), QStringList());
    // The file names both, the second one selected.
    const QByteArray file = ReadFile(H->Home.ConfigFile());
    // The added camera is saved with an empty name next to its host, and the selection is saved as
    // 2.
    const QByteArray added = "[camera2]\nname=\nhost=" + second.host().toUtf8();
    QVERIFY2(file.contains(added), file.constData());
    QVERIFY2(file.contains("[cameras]\nselected=2"), file.constData());
}

void TestCameraList::removingTheSelectedStopsItFirst() {
    TFakeCamera second;
    // The config already selects the second camera, so the held button drives it from the start.
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() +
                           "\n[cameras]\nselected=2\n[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    QVERIFY(CameraButton(2)->isChecked());
    auto *left = H->Control<TPadButton>(u"btnMoveLeft"_s);
    QTest::mousePress(left, Qt::LeftButton);
    QTRY_COMPARE(TargetsOf(second), QStringList{Cmd + u"left&3&2"_s});
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        auto *list = dialog->findChild<QListWidget *>(u"lstCameras"_s);
        // Row 1 is the second camera, the selected one, which is removed while the left button is
        // still held.
        list->setCurrentRow(1);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnCameraRemove"_s), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    // Its stop reached it once, before it went; the first camera is selected
    // and the button still held does nothing to it.
    QTRY_COMPARE(TargetsOf(second), QStringList({Cmd + u"left&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
    QVERIFY(!H->Control<QWidget>(u"barCameras"_s)->isVisible());
    QTest::mouseRelease(left, Qt::LeftButton);
    // The wait gives any wrongly routed command time to arrive before the empty list is asserted.
    QTest::qWait(200);
    QCOMPARE(H->Targets(), QStringList());
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    QTRY_COMPARE(H->Targets(), QStringList({Cmd + u"left&3&2"_s, Cmd + u"ptzstop&3&2"_s}));
    // The removed camera still has only its two earlier commands.
    QCOMPARE(TargetsOf(second).size(), 2);
    QVERIFY(!ReadFile(H->Home.ConfigFile()).contains("[camera2]"));
}

void TestCameraList::focusHeldAcrossACameraSwitch() {
    TFakeCamera second;
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() + "\n[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    auto *near = H->Control<TPadButton>(u"btnFocusNear"_s);
    // The focus button is held on the first camera before the switch.
    QTest::mousePress(near, Qt::LeftButton);
    QTRY_COMPARE(H->Targets(), QStringList{Cmd + u"focusin&2"_s});
    // The first camera gets its focus stop; the button still held does
    // nothing to the second until it is pressed again.
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    QTRY_COMPARE(H->Targets(), QStringList({Cmd + u"focusin&2"_s, Cmd + u"focusstop&2"_s}));
    QTest::mouseRelease(near, Qt::LeftButton);
    QTest::qWait(200);
    // Releasing the button held since before the switch sends nothing to the new camera.
    QCOMPARE(TargetsOf(second), QStringList());
    QTest::mousePress(near, Qt::LeftButton);
    QTest::mouseRelease(near, Qt::LeftButton);
    QTRY_COMPARE(TargetsOf(second), QStringList({Cmd + u"focusin&2"_s, Cmd + u"focusstop&2"_s}));
    // The first camera keeps exactly its focusin and focusstop.
    QCOMPARE(H->Targets().size(), 2);
}

QImage TestCameraList::PictureOf(int preset) const {
    // Finds a preset button by its tag property and returns the first match; a missing preset
    // stops the run through qFatal.
    for (const TPresetButton *button : H->Form->findChildren<TPresetButton *>())
        if (button->property("tag").toInt() == preset)
            return button->Picture();
    qFatal("no button for preset %d", preset);
}

void TestCameraList::switchShowsOnlyTheSelectedCamerasPictures() {
    TFakeCamera second;
    QVERIFY(H->WriteConfig("[camera2]\nhost=" + second.host().toUtf8() + "\n[ui]\nlanguage=en\n"));
    // CacheLocation depends on the application name set in main, so this points at the same folder
    // the window reads.
    const TPresetPictureCache cache(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/presets"_s);
    QVERIFY(cache.Store(H->Camera.host(), 1, Jpeg(Qt::red)).Ok());
    QVERIFY(cache.Store(H->Camera.host(), 2, Jpeg(Qt::red)).Ok());
    // The first camera has red pictures for presets 1 and 2; the second camera has only a blue
    // picture for preset 1.
    QVERIFY(cache.Store(second.host(), 1, Jpeg(Qt::blue)).Ok());
    QVERIFY(H->Start());
    QTRY_VERIFY(IsColour(PictureOf(1), Qt::red));
    QVERIFY(IsColour(PictureOf(2), Qt::red));

    // The first camera's pictures go with the switch, and the second's come.
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    // The first camera's pictures are gone right after the click; preset 2 stays null even after
    // loading, since the second camera has none.
    QVERIFY(!IsColour(PictureOf(1), Qt::red));
    QVERIFY(PictureOf(2).isNull());
    QTRY_VERIFY(IsColour(PictureOf(1), Qt::blue));
    QVERIFY(PictureOf(2).isNull());

    // Forgotten after the disk was read and before the bar got what was read:
    // what was read is older, and the picture stays forgotten.
    QTest::mouseClick(CameraButton(1), Qt::LeftButton);
    // msleep blocks this thread without running the event loop, so the read for the first camera
    // can finish while its result is still waiting to be delivered.
    QThread::msleep(300);
    emit H->Control<TPresetBar>(u"sbPresetsContents"_s)->ForgetPicture(2);
    QTRY_VERIFY(IsColour(PictureOf(1), Qt::red));
    // A short extra wait lets any late delivery of preset 2 arrive before checking that it is
    // still null.
    QTest::qWait(50);
    QVERIFY(PictureOf(2).isNull());
}

int main(int argc, char **argv) {
    // TApplication is built here rather than through QTEST_MAIN. The application name is set
    // before the tests so standard paths match the window's.
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestCameraList test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cameralist.moc"
