// A configuration that cannot be written or read: every failing operation
// shows its error once, and the window and the camera go on working.
// Runs as an unprivileged user, since permission bits do not stop root.

#include "application.h"
#include "formSettings.h"
#include "padbutton.h"
#include "uitestsupport.h"

#include <QLineEdit>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const uid_t Nobody = 65534;

void SetMode(const QString &path, mode_t mode) {
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

} // namespace

class TestReadOnlyConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileCannotBeWritten();
    void directoryCannotBeCreated();
    void fileCannotBeRead();

private:
    void PressUp();
    std::unique_ptr<TMainFormHarness> H;
};

void TestReadOnlyConfig::init() {
    H = std::make_unique<TMainFormHarness>();
}

void TestReadOnlyConfig::cleanup() {
    H->Form.reset();
    // Let the temporary folders go again.
    SetMode(H->Home.Path(), 0700);
    if (QFile::exists(H->Home.ConfigDir()))
        SetMode(H->Home.ConfigDir(), 0700);
    H.reset();
}

void TestReadOnlyConfig::PressUp() {
    auto *up = H->Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
}

void TestReadOnlyConfig::fileCannotBeWritten() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    SetMode(H->Home.ConfigDir(), 0500);

    QVERIFY(H->Start());
    // The start time could not be stored: one error, naming the file.
    QTRY_COMPARE(H->Dialogs.Texts.size(), 1);
    QVERIFY2(H->Dialogs.Texts[0].contains(H->Home.ConfigFile()), qPrintable(H->Dialogs.Texts[0]));
    QCOMPARE(H->PresetButtons().size(), 10);
    PressUp();
    QVERIFY(H->WaitForTargets(2));

    // A confirmed dialog fails at its first write, once; the host is not re-read.
    TFakeCamera other;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        auto *host = dialog->findChild<QLineEdit *>(u"edCameraHost"_s);
        host->selectAll();
        QTest::keyClicks(host, other.host());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QTRY_COMPARE(H->Dialogs.Texts.size(), 2);
    QVERIFY(H->Form->findChildren<TFormSettings *>().isEmpty());
    PressUp();
    QVERIFY(H->WaitForTargets(4));
    QCOMPARE(other.requests().size(), 0);

    // Closing cannot store the geometry: one more error.
    H->Form.reset();
    QCOMPARE(H->Dialogs.Texts.size(), 3);
    QCOMPARE(ReadFile(H->Home.ConfigFile()), before);
}

void TestReadOnlyConfig::directoryCannotBeCreated() {
    SetMode(H->Home.Path(), 0500);
    QVERIFY(H->Start());
    const QString expected = u"Could not create directory \""_s;
    QTRY_COMPARE(H->Dialogs.Texts.size(), 1);
    QVERIFY2(H->Dialogs.Texts[0].startsWith(expected), qPrintable(H->Dialogs.Texts[0]));
    QVERIFY(H->Dialogs.Texts[0].contains(H->Home.ConfigDir()));
    QCOMPARE(H->PresetButtons().size(), 10);
    // The host is the built-in one here, so nothing is pressed.
    H->Form.reset();
    QCOMPARE(H->Dialogs.Texts.size(), 2);
    QVERIFY(!QFile::exists(H->Home.ConfigDir()));
}

void TestReadOnlyConfig::fileCannotBeRead() {
    QVERIFY(H->WriteConfig());
    SetMode(H->Home.ConfigFile(), 0200);
    QVERIFY(H->Start());
    QTRY_COMPARE(H->Dialogs.Texts.size(), 1);
    QVERIFY(H->Dialogs.Texts[0].contains(H->Home.ConfigFile()));
    // Without its configuration the window drives nothing, and does not crash.
    PressUp();
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    H->Form.reset();
    QCOMPARE(H->Dialogs.Texts.size(), 1);
    QCOMPARE(H->Camera.requests().size(), 0);
}

int main(int argc, char **argv) {
    if (::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            std::perror("dropping root");
            return 1;
        }
    }
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestReadOnlyConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonlyconfig.moc"
