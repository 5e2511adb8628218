#include "cameratest.h"

#include "errorline.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

using TCommand = std::function<void(TCamera &)>;

namespace {
const QByteArray kProbe = "/cgi-bin/param.cgi?get_device_conf";
// A question comes within 3 s, and has 2 s to be answered; this much more is a loaded machine.
constexpr auto kSlack = 1500ms;

QByteArray ptz(const QString &parameters) {
    return "/cgi-bin/ptzctrl.cgi?ptzcmd&" + parameters.toUtf8();
}

QList<TFakeRequest> probesOf(const QList<TFakeRequest> &requests) {
    QList<TFakeRequest> probes;
    for (const TFakeRequest &request : requests)
        if (request.target() == kProbe)
            probes.append(request);
    return probes;
}

// The commands of a table row, each "group:code", carried out in order.
void carryOut(TCamera &camera, const QStringList &commands) {
    for (const QString &command : commands) {
        const QString group = command.section(u':', 0, 0);
        const int code = command.section(u':', 1).toInt();
        if (group == u"pt")
            camera.PanTilt(TPanTiltCode(code));
        else if (group == u"zoom")
            camera.Zoom(TZoomCode(code));
        else if (group == u"preset")
            camera.GotoPreset(code);
        else
            QFAIL(qPrintable(command));
    }
}

// Holds the worker where it reads the clock for the time-out's error line:
// the link has turned red, the line is not listed yet, and the worker has
// not gone on. Installed as the error clock for the fixture's lifetime.
class TClockHold {
public:
    explicit TClockHold(int heldReading) {
        std::lock_guard lock(Lock);
        Readings = 0;
        HeldReading = heldReading;
        Held = Released = false;
        SetErrorClock(&Reading);
    }
    ~TClockHold() {
        Release();
        SetErrorClock(nullptr);
    }
    bool WaitHeld(std::chrono::milliseconds timeout) {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, timeout, [] { return Held; });
    }
    void Release() {
        {
            std::lock_guard lock(Lock);
            Released = true;
        }
        Changed.notify_all();
    }

private:
    static QTime Reading() {
        std::unique_lock lock(Lock);
        if (++Readings == HeldReading) {
            Held = true;
            Changed.notify_all();
            Changed.wait(lock, [] { return Released; });
        }
        return QTime(12, 0);
    }
    static inline std::mutex Lock;
    static inline std::condition_variable Changed;
    static inline int Readings = 0;
    static inline int HeldReading = 0; // 0: none is held
    static inline bool Held = false;
    static inline bool Released = false;
};

QByteArrayList commandsOf(const QList<TFakeRequest> &requests) {
    QByteArrayList commands;
    for (const TFakeRequest &request : requests)
        if (request.target() != kProbe)
            commands.append(request.target());
    return commands;
}
} // namespace

// A camera that stops answering: what is sent after it, and how the link shows it.
class TestCameraOutage : public QObject {
    Q_OBJECT

private slots:
    void timeOutDropsAllButTheNewestStops();
    void stopGoesBesideAHungCommand_data();
    void stopGoesBesideAHungCommand();
    void commandQueuedAsTheLinkTurnsRedIsSent_data();
    void commandQueuedAsTheLinkTurnsRedIsSent();
    void notSentMessageCountsItsCommands_data();
    void notSentMessageCountsItsCommands();
    void linkFollowsTheCameraWithoutAPress();
    void questionGoesBesideAHungCommand();
    void noQuestionWhileNotWatching();
    void questionsBeforeAnyCommandOnlyWhenAsked_data();
    void questionsBeforeAnyCommandOnlyWhenAsked();
    void newHostIsAskedOldOneNotAgain();
    void hostThatIsNoAddressShowsAsSuch();
};

void TestCameraOutage::timeOutDropsAllButTheNewestStops() {
    struct TCase {
        TCase(const QString &caseName, TCommand caseQueued, const QByteArrayList &caseSent,
              int caseDropped)
            : name(caseName)
            , queued(std::move(caseQueued))
            , sent(caseSent)
            , dropped(caseDropped) {}
        QString name;
        TCommand queued; // behind the silent first command
        QByteArrayList sent;
        int dropped;
        std::unique_ptr<TFakeCamera> fake = std::make_unique<TFakeCamera>();
        QStringList messages;
        QByteArrayList targets;
    };
    std::vector<TCase> cases;
    cases.push_back({u"moves, presets and a stop of each group"_s,
                     [](TCamera &c) {
                         c.PanTilt(PanTiltUp);
                         c.GotoPreset(1);
                         c.PanTilt(PanTiltStop);
                         c.Zoom(ZoomIn);
                         c.Zoom(ZoomStop);
                         c.StorePreset(2);
                         c.Home();
                     },
                     {ptz(u"ptzstop&3&2"_s), ptz(u"zoomstop&2"_s)},
                     5});
    cases.push_back({u"the newest stop of each group, in its place"_s,
                     [](TCamera &c) {
                         c.Zoom(ZoomStop);
                         c.PanTilt(PanTiltStop);
                         c.SetFast(true);
                         c.PanTilt(PanTiltRight);
                         c.PanTilt(PanTiltStop);
                         c.GotoPreset(4);
                         c.Zoom(ZoomStop);
                     },
                     {ptz(u"ptzstop&12&10"_s), ptz(u"zoomstop&6"_s)},
                     4});
    cases.push_back({u"the focus stop stays like the zoom's, in its stick place"_s,
                     [](TCamera &c) {
                         c.Focus(FocusNear);
                         c.Zoom(ZoomIn);
                         c.Focus(FocusStop);
                         c.FocusAt(FocusFar, 4);
                         c.PanTilt(PanTiltStop);
                         c.FocusAt(FocusStop, 0);
                         c.Zoom(ZoomStop);
                     },
                     {ptz(u"focusstop&2"_s), ptz(u"ptzstop&3&2"_s), ptz(u"zoomstop&2"_s)},
                     3});
    cases.push_back({u"the stick's moves go, its stop stays"_s,
                     [](TCamera &c) {
                         c.PanTiltAt(PanTiltRightDown, 24, 20);
                         c.ZoomAt(ZoomIn, 5);
                         c.GotoPreset(3);
                         c.PanTiltAt(PanTiltStop, 1, 1);
                     },
                     {ptz(u"ptzstop&3&2"_s)},
                     2});
    cases.push_back({u"nothing but moves"_s,
                     [](TCamera &c) {
                         c.PanTiltAt(PanTiltLeft, 9, 9);
                         c.GotoPreset(5);
                     },
                     {},
                     2});
    cases.push_back(
        {u"nothing to drop"_s, [](TCamera &c) { c.Zoom(ZoomStop); }, {ptz(u"zoomstop&2"_s)}, 0});

    std::vector<std::thread> threads;
    for (TCase &c : cases) {
        threads.emplace_back([&c] {
            c.fake->queueAnswer(TFakeAnswer::silent());
            TCamera camera(c.fake->host());
            camera.GotoPreset(0);
            if (!c.fake->waitForRequests(1, kArrival))
                return;
            c.queued(camera);
            // Past the failure once the stops have gone, the silent command
            // has timed out (its stops need not wait for it) and the count is told.
            const QString notSent = NotSentMessage(c.dropped);
            const QString timedOut = u"Response from %1 timed out."_s.arg(c.fake->host());
            const QDeadlineTimer deadline(kArrival);
            QStringList lines;
            while (!deadline.hasExpired() &&
                   (c.fake->requests().size() < 1 + c.sent.size() ||
                    !lines.join(u'\n').contains(timedOut) ||
                    (c.dropped && !lines.join(u'\n').endsWith(notSent)))) {
                lines += fetchErrors(camera, 0, 0ms);
                QThread::msleep(2);
            }
            // Queued after the failure: sent as usual.
            camera.GotoPreset(9);
            camera.Shutdown(std::chrono::steady_clock::now() + kArrival);
            c.messages = messagesOf(lines + fetchErrors(camera, 0, 0ms));
            c.targets = targetsOf(c.fake->requests());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const TCase &c : cases) {
        const QByteArray name = c.name.toUtf8();
        // The time-out's own line may have gone with the stop's answer; the count comes after it.
        QStringList messages = c.messages;
        if (c.dropped) {
            QVERIFY2(!messages.isEmpty() && messages.takeLast() == NotSentMessage(c.dropped),
                     QByteArray(name + ": " + c.messages.join(u" | ").toUtf8()).constData());
        }
        messages.removeAll(u"Response from %1 timed out."_s.arg(c.fake->host()));
        QVERIFY2(messages.isEmpty(),
                 QByteArray(name + ": " + c.messages.join(u" | ").toUtf8()).constData());
        const QByteArrayList targets =
            QByteArrayList{ptz(u"poscall&0"_s)} + c.sent + QByteArrayList{ptz(u"poscall&9"_s)};
        QVERIFY2(c.targets == targets, QByteArray(name + ": " + c.targets.join(' ')).constData());
    }
    QCOMPARE(NotSentMessage(3), u"3 commands not sent: the camera did not answer"_s);
}

void TestCameraOutage::stopGoesBesideAHungCommand_data() {
    QTest::addColumn<int>("answerMs");  // the move's answer after so long, -1 for none
    QTest::addColumn<int>("queueAtMs"); // the commands queued so long after the move
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<bool>("closed"); // the close begins right after
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<int>("dropped");
    QTest::newRow("a stop behind a hung move")
        << -1 << 0 << QStringList{u"pt:8"_s} << false << QByteArrayList{ptz(u"ptzstop&3&2"_s)} << 0;
    QTest::newRow("its group's moves go with it, the others wait their turn")
        << -1 << 0 << QStringList{u"zoom:0"_s, u"pt:2"_s, u"pt:8"_s, u"preset:4"_s} << false
        << QByteArrayList{ptz(u"ptzstop&3&2"_s)} << 3;
    // In the order their newest stops waited in.
    QTest::newRow("each group's newest stop on a connection of its own")
        << -1 << 0 << QStringList{u"zoom:0"_s, u"pt:8"_s, u"zoom:2"_s, u"pt:8"_s} << false
        << QByteArrayList{ptz(u"zoomstop&2"_s), ptz(u"ptzstop&3&2"_s)} << 2;
    QTest::newRow("queued past the connect limit: at once")
        << -1 << 3500 << QStringList{u"pt:8"_s} << false << QByteArrayList{ptz(u"ptzstop&3&2"_s)}
        << 0;
    QTest::newRow("answered late: what waits follows, nothing twice")
        << 4000 << 0 << QStringList{u"pt:2"_s, u"pt:8"_s, u"preset:4"_s} << false
        << QByteArrayList{ptz(u"ptzstop&3&2"_s), ptz(u"poscall&4"_s)} << 1;
    QTest::newRow("closed right after the release")
        << -1 << 0 << QStringList{u"pt:8"_s} << true << QByteArrayList{ptz(u"ptzstop&3&2"_s)} << 0;
}

void TestCameraOutage::stopGoesBesideAHungCommand() {
    QFETCH(int, answerMs);
    QFETCH(int, queueAtMs);
    QFETCH(QStringList, queued);
    QFETCH(bool, closed);
    QFETCH(QByteArrayList, sent);
    QFETCH(int, dropped);
    constexpr auto kConnectLimit = 3000ms;
    constexpr auto kCommandLimit = 5000ms;
    TFakeCamera fake;
    fake.queueAnswer(answerMs < 0 ? TFakeAnswer::silent()
                                  : TFakeAnswer().after(std::chrono::milliseconds(answerMs)));
    TCamera camera(fake.host());
    camera.PanTilt(PanTiltRight);
    QVERIFY(fake.waitForRequests(1, kArrival));
    const auto moved = fake.requests().constFirst().arrival;
    std::this_thread::sleep_until(moved + std::chrono::milliseconds(queueAtMs));
    const auto queuedAt = std::chrono::steady_clock::now();
    carryOut(camera, queued);
    const auto closedAt = std::chrono::steady_clock::now();
    if (closed)
        camera.BeginShutdown(closedAt + kCommandLimit);

    // Every stop arrives while the move's connection is still open, and at
    // once when the move has gone unanswered for the connect limit.
    const qsizetype stops = std::count_if(sent.begin(), sent.end(), [](const QByteArray &target) {
        return target.contains("stop&");
    });
    QVERIFY(fake.waitForRequests(1 + stops, kArrival));
    const QList<TFakeRequest> early = fake.requests();
    const auto due = std::max(moved + kConnectLimit, queuedAt);
    for (qsizetype i = 1; i <= stops; ++i) {
        const QByteArray name = early[i].target();
        QVERIFY2(early[i].arrival >= due - 100ms, name.constData());
        QVERIFY2(early[i].arrival < due + 1000ms, name.constData());
        QVERIFY2(early[i].arrival <
                     moved + std::chrono::milliseconds(answerMs < 0 ? 4900 : answerMs),
                 name.constData());
    }

    const QString timedOut = u"Response from %1 timed out."_s.arg(fake.host());
    QStringList messages;
    if (closed) {
        camera.Shutdown(closedAt + kCommandLimit);
        QVERIFY(std::chrono::steady_clock::now() < closedAt + kCommandLimit + 1000ms);
        messages = messagesOf(fetchErrors(camera, 0, 0ms));
    } else {
        const QDeadlineTimer deadline(kArrival);
        while (!deadline.hasExpired() &&
               (fake.requests().size() < 1 + sent.size() ||
                (answerMs < 0 && !messages.contains(timedOut)) ||
                (dropped && !messages.contains(NotSentMessage(dropped))))) {
            messages += messagesOf(fetchErrors(camera, 0, 0ms));
            QThread::msleep(2);
        }
        camera.Shutdown(std::chrono::steady_clock::now() + kArrival);
        messages += messagesOf(fetchErrors(camera, 0, 0ms));
        QStringList expected;
        if (answerMs < 0)
            expected.append(timedOut);
        if (dropped)
            expected.append(NotSentMessage(dropped));
        QCOMPARE(messages, expected);
    }
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList{ptz(u"right&3&2"_s)} + sent);
}

void TestCameraOutage::commandQueuedAsTheLinkTurnsRedIsSent_data() {
    QTest::addColumn<bool>("newHost");
    QTest::addColumn<bool>("asTheLinkTurnsRed"); // else right away, before the time-out
    QTest::newRow("the same camera, as the link turns red") << false << true;
    QTest::newRow("a new address, as the link turns red") << true << true;
    QTest::newRow("a new address, before the time-out") << true << false;
}

void TestCameraOutage::commandQueuedAsTheLinkTurnsRedIsSent() {
    QFETCH(bool, newHost);
    QFETCH(bool, asTheLinkTurnsRed);
    TFakeCamera fake;
    fake.queueAnswer(TFakeAnswer::silent());
    TFakeCamera other;
    // The time-out reads the clock twice: for the link, then for its line.
    TClockHold hold(asTheLinkTurnsRed ? 2 : 0);
    TCamera camera(fake.host());
    camera.GotoPreset(0);
    QVERIFY(fake.waitForRequests(1, kArrival));
    const auto queue = [&] {
        if (newHost)
            camera.SetHost(other.host());
        camera.GotoPreset(9);
    };
    if (asTheLinkTurnsRed) {
        QVERIFY(hold.WaitHeld(kArrival));
        QCOMPARE(camera.Link().State, TCameraLink::NoAnswer);
        queue();
        hold.Release();
    } else {
        queue();
    }
    TFakeCamera &target = newHost ? other : fake;
    QVERIFY(target.waitForRequests(newHost ? 1 : 2, kArrival));
    camera.Shutdown(std::chrono::steady_clock::now() + kArrival);
    // Nothing was kept from the camera; one that answered again took the failure with it.
    QCOMPARE(messagesOf(fetchErrors(camera, 0, 0ms)),
             newHost ? QStringList{u"Response from %1 timed out."_s.arg(fake.host())}
                     : QStringList());
    QCOMPARE(targetsOf(fake.requests()).constLast(),
             newHost ? ptz(u"poscall&0"_s) : ptz(u"poscall&9"_s));
    QCOMPARE(targetsOf(other.requests()),
             newHost ? QByteArrayList{ptz(u"poscall&9"_s)} : QByteArrayList());
}

void TestCameraOutage::notSentMessageCountsItsCommands_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0 << u"0 commands not sent: the camera did not answer"_s;
    QTest::newRow("1") << 1 << u"1 command not sent: the camera did not answer"_s;
    QTest::newRow("2") << 2 << u"2 commands not sent: the camera did not answer"_s;
    QTest::newRow("21") << 21 << u"21 commands not sent: the camera did not answer"_s;
}

void TestCameraOutage::notSentMessageCountsItsCommands() {
    QFETCH(int, count);
    QFETCH(QString, message);
    QCOMPARE(NotSentMessage(count), message);
    QCOMPARE(NotSentCount(message), std::optional(count));
    // Only its very own words tell a count.
    for (const QString &other :
         QStringList{u"1 commands not sent: the camera did not answer"_s,
                     u"2 command not sent: the camera did not answer"_s, message + u'.',
                     u' ' + message, u"Response from 127.0.0.1:1 timed out."_s, QString()})
        QCOMPARE(NotSentCount(other), std::nullopt);
}

void TestCameraOutage::linkFollowsTheCameraWithoutAPress() {
    TFakeCamera fake;
    TCamera camera(fake.host());
    camera.SetWatching(true);
    camera.Home();
    QVERIFY(waitForState(camera, TCameraLink::Answering, kArrival));
    // Gone with nothing pressed: the question finds out.
    fake.setDefaultAnswer(TFakeAnswer::silent());
    QVERIFY(waitForState(camera, TCameraLink::NoAnswer, 5000ms + kSlack));
    fake.setDefaultAnswer(TFakeAnswer::status(404));
    QVERIFY(waitForState(camera, TCameraLink::Answering, 3000ms + kSlack));

    const QList<TFakeRequest> requests = fake.requests();
    QCOMPARE(commandsOf(requests), QByteArrayList{ptz(u"home"_s)});
    const QList<TFakeRequest> probes = probesOf(requests);
    QCOMPARE_GE(probes.size(), 2);
    for (qsizetype i = 1; i < probes.size(); ++i)
        QVERIFY(probes[i].arrival - probes[i - 1].arrival >= 2900ms);
    // The questions leave no error lines: only commands fail.
    QStringList lines;
    camera.FetchErrors(&lines);
    QCOMPARE(lines, QStringList());
}

void TestCameraOutage::questionGoesBesideAHungCommand() {
    TFakeCamera fake;
    fake.queueAnswer(TFakeAnswer::silent());
    TCamera camera(fake.host());
    camera.SetWatching(true);
    camera.GotoPreset(1);
    // Answered while the command still waits for its answer.
    QVERIFY(waitForState(camera, TCameraLink::Answering, 3000ms + kSlack));
    QStringList lines;
    camera.FetchErrors(&lines);
    QCOMPARE(lines, QStringList());
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList({ptz(u"poscall&1"_s), kProbe}));
}

void TestCameraOutage::noQuestionWhileNotWatching() {
    TFakeCamera fake;
    TCamera camera(fake.host());
    camera.Home();
    QVERIFY(fake.waitForRequests(1, kArrival));
    QTest::qWait(3300);
    QCOMPARE(fake.requests().size(), 1);
    // Not heard from for longer than the interval: asked at once.
    camera.SetWatching(true);
    QVERIFY(fake.waitForRequests(2, 1000ms));
    camera.SetWatching(false);
    QTest::qWait(3300);
    QCOMPARE(targetsOf(fake.requests()), QByteArrayList({ptz(u"home"_s), kProbe}));
}

void TestCameraOutage::questionsBeforeAnyCommandOnlyWhenAsked_data() {
    QTest::addColumn<QList<bool>>("asks"); // the calls, in order
    QTest::addColumn<bool>("asked");
    QTest::newRow("not by default") << QList<bool>() << false;
    QTest::newRow("asked from the start") << QList<bool>{true} << true;
    QTest::newRow("turned off again") << QList<bool>{true, false} << false;
}

void TestCameraOutage::questionsBeforeAnyCommandOnlyWhenAsked() {
    QFETCH(QList<bool>, asks);
    QFETCH(bool, asked);
    TFakeCamera fake;
    TCamera camera(fake.host());
    for (const bool ask : asks)
        camera.SetAskBeforeCommand(ask);
    camera.SetWatching(true);
    if (asked) {
        QVERIFY(waitForState(camera, TCameraLink::Answering, 3000ms + kSlack));
        QVERIFY(fake.waitForRequests(2, 3000ms + kSlack));
        QCOMPARE(targetsOf(fake.requests()), QByteArrayList({kProbe, kProbe}));
    } else {
        QTest::qWait(3300);
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(camera.Link(), TCameraLink());
    }
}

void TestCameraOutage::newHostIsAskedOldOneNotAgain() {
    TFakeCamera before;
    TFakeCamera after;
    after.setDefaultAnswer(TFakeAnswer::status(500));
    TCamera camera(before.host());
    camera.SetWatching(true);
    camera.Home();
    QVERIFY(waitForState(camera, TCameraLink::Answering, kArrival));
    camera.SetHost(after.host());
    QCOMPARE(camera.Link(), TCameraLink());
    QVERIFY(waitForState(camera, TCameraLink::Answering, 3000ms + kSlack));
    QCOMPARE(targetsOf(after.requests()), QByteArrayList{kProbe});
    QCOMPARE(targetsOf(before.requests()), QByteArrayList{ptz(u"home"_s)});
}

void TestCameraOutage::hostThatIsNoAddressShowsAsSuch() {
    TFakeCamera fake;
    TCamera camera(fake.host().section(u':', 0, 0) + u":99999"_s);
    const TCameraLink invalid{TCameraLink::Invalid, QTime()};
    QCOMPARE(camera.Link(), invalid);
    camera.SetWatching(true);
    camera.PanTilt(PanTiltUp);
    QCOMPARE(fetchErrors(camera, 1).size(), 1);
    QCOMPARE(camera.Link(), invalid);
    camera.SetHost(fake.host());
    QCOMPARE(camera.Link(), TCameraLink());
    camera.SetHost(QString());
    QCOMPARE(camera.Link(), invalid);
    QTest::qWait(200);
    QCOMPARE(fake.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestCameraOutage)
#include "tst_cameraoutage.moc"
