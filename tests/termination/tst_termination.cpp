#include "formSettings.h"
#include "terminationwatch.h"
#include "uitestsupport.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// What the process does with signal now.
sighandler_t HandlerOf(int signal) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}
} // namespace

class TestTermination : public QObject {
    Q_OBJECT

private slots:
    void eachSignalCallsOnce_data();
    void eachSignalCallsOnce();
    void endsAsWhenClosed_data();
    void endsAsWhenClosed();
    void programEndsAsWhenClosed_data();
    void programEndsAsWhenClosed();
    void signalEndsTheStartErrorBox_data();
    void signalEndsTheStartErrorBox();
};

void TestTermination::eachSignalCallsOnce_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestTermination::eachSignalCallsOnce() {
    QFETCH(int, signal);
    // What was there before comes back once the watch goes.
    const sighandler_t earlier = ::signal(signal, SIG_IGN);
    {
        int calls = 0;
        QThread *calledOn = nullptr;
        const TTerminationWatch watch([&] {
            ++calls;
            calledOn = QThread::currentThread();
        });
        QVERIFY(HandlerOf(signal) != SIG_IGN);
        QCOMPARE(kill(getpid(), signal), 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        QCOMPARE(calledOn, QThread::currentThread());
        // The next one of any of them would end the process at once.
        for (const int each : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY2(HandlerOf(each) == SIG_DFL, qPrintable(QString::number(each)));
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }
    QVERIFY(HandlerOf(signal) == SIG_IGN);
    ::signal(signal, earlier);
}

void TestTermination::endsAsWhenClosed_data() {
    QTest::addColumn<bool>("settingsOpen");
    QTest::newRow("pad held") << false;
    QTest::newRow("pad held, then the settings dialog open") << true;
}

// As the program runs it: the signal ends the loop, the window goes after it.
void TestTermination::endsAsWhenClosed() {
    QFETCH(bool, settingsOpen);
    TMainFormHarness harness;
    QVERIFY(harness.WriteConfig());
    QVERIFY(harness.Start());
    auto *right = harness.Control<QPushButton>(u"btnMoveRight"_s);
    QTest::mousePress(right, Qt::LeftButton);
    QVERIFY(harness.WaitForTargets(1));

    const TTerminationWatch watch([] { QCoreApplication::quit(); });
    QTimer terminate;
    terminate.setInterval(5);
    connect(&terminate, &QTimer::timeout, &terminate, [&] {
        if (settingsOpen && !qobject_cast<TFormSettings *>(QApplication::activeModalWidget()))
            return;
        terminate.stop();
        kill(getpid(), SIGTERM);
    });
    terminate.start();
    if (settingsOpen) // from inside the loop, as the dialog runs one of its own
        QTimer::singleShot(0, right, [&] {
            QTest::mouseClick(harness.Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
        });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!QApplication::activeModalWidget());

    harness.Form.reset();
    QVERIFY(harness.WaitForTargets(2));
    QTest::qWait(200);
    // Exactly one stop, whether the dialog's opening or the ending gave it.
    QCOMPARE(harness.Targets(),
             QStringList({CommandPrefix + u"right&3&2"_s, CommandPrefix + u"ptzstop&3&2"_s}));
    QVERIFY(ReadFile(harness.Home.ConfigFile()).contains("[ui.mainform]"));
}

void TestTermination::programEndsAsWhenClosed_data() {
    eachSignalCallsOnce_data();
}

// The program itself: it stores its window's place, as only a closed one does.
void TestTermination::programEndsAsWhenClosed() {
    QFETCH(int, signal);
    TConfigHome home;
    TFakeCamera camera;
    QVERIFY(QDir().mkpath(home.ConfigDir()));
    QVERIFY(WriteFile(home.ConfigFile(), "[camera]\nhost=" + camera.host().toUtf8() + "\n"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TSAN_OPTIONS"_s, environment.value(u"TSAN_OPTIONS"_s) +
                                              u" ignore_noninstrumented_modules=1"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TELLVANE_PATH), {});
    QVERIFY(program.waitForStarted(10000));
    // Up once it has noted its start, which it does after its first frame.
    QVERIFY(
        QTest::qWaitFor([&] { return ReadFile(home.ConfigFile()).contains("lastRun="); }, 20000));
    QVERIFY(!ReadFile(home.ConfigFile()).contains("[ui.mainform]"));

    QCOMPARE(kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(ReadFile(home.ConfigFile()).contains("[ui.mainform]\nleft="));
}

void TestTermination::signalEndsTheStartErrorBox_data() {
    eachSignalCallsOnce_data();
}

// As the program runs: an unreadable file's box is up when the signal comes.
void TestTermination::signalEndsTheStartErrorBox() {
    QFETCH(int, signal);
    TConfigHome home;
    QVERIFY(QDir().mkpath(home.ConfigFile()));
    const TTerminationWatch watch([] { QCoreApplication::quit(); });
    QString told;
    QTimer terminate;
    terminate.setInterval(5);
    connect(&terminate, &QTimer::timeout, &terminate, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        told = box->text();
        terminate.stop();
        kill(getpid(), signal);
    });
    terminate.start();
    // A box the signal left up goes after a while, and so does the loop.
    QTimer giveUp;
    giveUp.setInterval(10000);
    connect(&giveUp, &QTimer::timeout, qApp, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::exit(1);
    });
    giveUp.start();
    int result = -1;
    {
        TMainForm form;
        form.show();
        result = QCoreApplication::exec();
    }
    QCOMPARE(result, 0);
    QVERIFY2(told.contains(home.ConfigFile()), qPrintable(told));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
