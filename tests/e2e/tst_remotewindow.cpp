// The window with its control API on, driven by curl as a control surface
// would: what the API does shows in the window as the window's own input does.

#include "application.h"
#include "camerabar.h"
#include "formMain.h"
#include "padbutton.h"
#include "remoteapi.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QProcess>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recallShowsInTheStatusBar_data();
    void recallShowsInTheStatusBar();
    void selectionShowsInTheWindow();
    void fastTicksTheBox();
    void renamingRenamesTheButton();
    void windowLosingTheFocusLeavesTheApiHold();
    void switchedOffInTheSettingsListensNoMore();

private:
    // curl's status, the event loop running meanwhile: the window answers it.
    int Post(const QString &path);
    void Start(const QByteArray &language = "en");

    std::unique_ptr<TMainFormHarness> H;
    TFakeCamera FSecond;
    quint16 FPort = 0;
    QByteArray FToken;
};

void TestRemoteWindow::initTestCase() {
    // No keyring: the token lasts for this run, and no bus of the machine's is asked.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellvane-test-bus");
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestRemoteWindow::init() {
    H = std::make_unique<TMainFormHarness>();
}

void TestRemoteWindow::cleanup() {
    H->Form.reset();
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestRemoteWindow::Start(const QByteArray &language) {
    FPort = FreePort();
    QVERIFY(FPort >= 1024);
    QVERIFY(H->WriteConfig("[camera2]\nname=Pulpit\nhost=" + FSecond.host().toUtf8() +
                           "\n[controller]\nenabled=0\n[ui]\nlanguage=" + language +
                           "\n[remote]\naccess=local\nport=" + QByteArray::number(FPort) + '\n'));
    QVERIFY(H->Start());
    TRemoteApi *api = H->Form->findChild<TRemoteApi *>();
    QVERIFY(api);
    QVERIFY(QTest::qWaitFor([&] { return api->Control() != nullptr; }, 10000));
    FToken = api->Token().Token();
    QVERIFY(!FToken.isEmpty());
}

int TestRemoteWindow::Post(const QString &path) {
    QProcess curl;
    curl.start(u"curl"_s,
               {u"--silent"_s, u"--noproxy"_s, u"*"_s, u"--max-time"_s, u"5"_s, u"--output"_s,
                u"/dev/null"_s, u"--write-out"_s, u"%{http_code}"_s, u"-X"_s, u"POST"_s, u"-H"_s,
                u"Authorization: Bearer "_s + QString::fromLatin1(FToken),
                u"http://127.0.0.1:"_s + QString::number(FPort) + u"/api/v1"_s + path});
    if (!QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 10000))
        return 0;
    return curl.readAllStandardOutput().toInt();
}

void TestRemoteWindow::recallShowsInTheStatusBar_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("line");
    QTest::newRow("en") << "en"_ba << u"Camera 1: Preset 3 recalled (remote)"_s;
    QTest::newRow("de") << "de"_ba << u"Kamera 1: Preset 3 abgerufen (Fernsteuerung)"_s;
    QTest::newRow("pl") << "pl"_ba << u"Kamera 1: Preset 3 wywo\u0142any (zdalnie)"_s;
}

void TestRemoteWindow::recallShowsInTheStatusBar() {
    QFETCH(QByteArray, language);
    QFETCH(QString, line);
    Start(language);
    QCOMPARE(Post(u"/presets/3/recall"_s), 200);
    QCOMPARE(H->Control<QStatusBar>(u"sbStatus"_s)->currentMessage(), line);
    QVERIFY(H->WaitForTargets(1));
    QCOMPARE(H->Targets(), QStringList{CommandPrefix + u"poscall&3"_s});
    // A click says nothing there: the line is the API's alone.
    H->Control<QStatusBar>(u"sbStatus"_s)->clearMessage();
    QTest::mouseClick(H->PresetButtons().at(2), Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Control<QStatusBar>(u"sbStatus"_s)->currentMessage(), QString());
}

void TestRemoteWindow::selectionShowsInTheWindow() {
    Start();
    QCOMPARE(Post(u"/cameras/2/select"_s), 200);
    QVERIFY(H->Control<QPushButton>(u"btnCamera2"_s)->isChecked());
    QVERIFY(!H->Control<QPushButton>(u"btnCamera1"_s)->isChecked());
    // The pad steers the camera selected through the API.
    QTest::mousePress(H->Control<TPadButton>(u"btnMoveUp"_s), Qt::LeftButton);
    QTest::mouseRelease(H->Control<TPadButton>(u"btnMoveUp"_s), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return TargetsOf(FSecond).size() >= 2; }, 5000));
    QCOMPARE(TargetsOf(FSecond),
             (QStringList{CommandPrefix + u"up&3&2"_s, CommandPrefix + u"ptzstop&3&2"_s}));
    QCOMPARE(H->Targets(), QStringList());
}

void TestRemoteWindow::fastTicksTheBox() {
    Start();
    auto *fast = H->Control<QCheckBox>(u"chkFast"_s);
    QCOMPARE(Post(u"/fast/on"_s), 200);
    QVERIFY(fast->isChecked());
    auto *left = H->Control<TPadButton>(u"btnMoveLeft"_s);
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets().first(), CommandPrefix + u"left&12&10"_s);
    // And the box's own click reaches the API's state.
    QTest::mouseClick(fast, Qt::LeftButton);
    QVERIFY(!fast->isChecked());
    QCOMPARE(Post(u"/fast/on"_s), 200);
    QVERIFY(fast->isChecked());
}

void TestRemoteWindow::renamingRenamesTheButton() {
    Start();
    QCOMPARE(Post(u"/presets/3/name?name=Altar"_s), 200);
    QCOMPARE(H->PresetCaptions().at(3), u"Altar"_s);
    QFile config(H->Home.ConfigFile());
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(config.readAll().contains("[preset3]\nname=Altar"));
    // A preset without a button is not renamed.
    QCOMPARE(Post(u"/presets/40/name?name=Door"_s), 409);
}

// A control surface's move does not hang on the window's focus: losing it
// stops the pad's own inputs, and the API's hold goes on to its stop.
void TestRemoteWindow::windowLosingTheFocusLeavesTheApiHold() {
    Start();
    QVERIFY(QTest::qWaitForWindowActive(H->Form.get()));
    QCOMPARE(Post(u"/move/left?lease=10000"_s), 200);
    QVERIFY(H->WaitForTargets(1));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::qWait(300);
    QCOMPARE(H->Targets(), QStringList{CommandPrefix + u"left&3&2"_s});
    QCOMPARE(Post(u"/move/stop"_s), 200);
    QVERIFY(H->WaitForTargets(2));
    QTest::qWait(200);
    QCOMPARE(H->Targets(),
             (QStringList{CommandPrefix + u"left&3&2"_s, CommandPrefix + u"ptzstop&3&2"_s}));
}

void TestRemoteWindow::switchedOffInTheSettingsListensNoMore() {
    Start();
    QCOMPARE(Post(u"/move/right?lease=10000"_s), 200);
    QVERIFY(H->WaitForTargets(1));
    // As the dialog's OK leaves it: off, and what was held stops now.
    TRemoteApi *api = H->Form->findChild<TRemoteApi *>();
    api->Apply({TRemoteAccess::Off, FPort});
    QVERIFY(H->WaitForTargets(2));
    QCOMPARE(H->Targets().last(), CommandPrefix + u"ptzstop&3&2"_s);
    QCOMPARE(Post(u"/presets/1/recall"_s), 0); // nothing listens
    QTest::qWait(200);
    QCOMPARE(H->Targets().size(), 2);
}

QTEST_MAIN(TestRemoteWindow)
#include "tst_remotewindow.moc"
