// A configuration that cannot be written or read: every failing operation
// shows its error once, and the window and the camera go on working.
// Runs as an unprivileged user, since permission bits do not stop root: started
// as root, it runs its tests in a child that is nobody.

#include "application.h"
#include "formSettings.h"
#include "padbutton.h"
#include "uitestsupport.h"

#include <QLineEdit>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
    // File, memory and camera agree: the next opening shows the old host.
    QString shown;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        shown = dialog->findChild<QLineEdit *>(u"edCameraHost"_s)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QCOMPARE(shown, H->Camera.host());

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
    QVERIFY(H->WriteConfig("[preset3]\nenabled=0\n"));
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    SetMode(H->Home.ConfigFile(), 0200);
    QVERIFY(H->Start());
    QTRY_COMPARE(H->Dialogs.Texts.size(), 1);
    QVERIFY(H->Dialogs.Texts[0].contains(H->Home.ConfigFile()));
    // Told once; the window works on the defaults (so its camera is the built-in
    // one and nothing is pressed) and leaves the file alone.
    QCOMPARE(H->PresetButtons().size(), 10);
    H->Form.reset();
    QCOMPARE(H->Dialogs.Texts.size(), 1);
    SetMode(H->Home.ConfigFile(), 0600);
    QCOMPARE(ReadFile(H->Home.ConfigFile()), before);
}

int RunTests(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestReadOnlyConfig test;
    return QTest::qExec(&test, argc, argv);
}

// The platform's screen file, copied to where nobody can read it.
bool CopyScreens(const std::string &folder) {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const std::string option = "configfile=";
    std::string value = platform ? platform : "";
    const std::size_t at = value.find(option);
    if (at == std::string::npos)
        return true;
    const std::size_t begin = at + option.size();
    const std::size_t end = value.find(':', begin);
    const std::string source = value.substr(begin, end - begin);
    const std::string copy = folder + "/screens.json";
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    if (!in || !out || ::chown(copy.c_str(), Nobody, Nobody) != 0)
        return false;
    value.replace(begin, end == std::string::npos ? std::string::npos : end - begin, copy);
    return ::setenv("QT_QPA_PLATFORM", value.c_str(), 1) == 0;
}

int main(int argc, char **argv) {
    if (::geteuid() != 0)
        return RunTests(argc, argv);
    // Permission bits do not stop root: the tests run in a child that is nobody,
    // in a folder of its own, since the build tree may be root's alone.
    char folder[] = "/tmp/tst_readonlyconfig-XXXXXX";
    if (!::mkdtemp(folder) || ::chown(folder, Nobody, Nobody) != 0 || !CopyScreens(folder) ||
        ::setenv("HOME", folder, 1) != 0 || ::chdir(folder) != 0) {
        std::perror("preparing nobody's folder");
        return 1;
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            std::perror("dropping root");
            ::_exit(1);
        }
        ::_exit(RunTests(argc, argv));
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::filesystem::remove_all(folder);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

#include "tst_readonlyconfig.moc"
