#include "cameratest.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QString kMove = u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s;
// The budget, and what a loaded machine may add to it before a test calls it a hang.
constexpr auto kBudget = 5000ms;
constexpr auto kSlack = 1000ms;

// Runs each on a thread of its own and waits for all: the slow cases share their seconds.
void together(const std::vector<std::function<void()>> &cases) {
    std::vector<std::thread> threads;
    for (const auto &run : cases)
        threads.emplace_back(run);
    for (std::thread &thread : threads)
        thread.join();
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}
} // namespace

// How long a command and a close may take whatever the camera does.
class TestCameraShutdown : public QObject {
    Q_OBJECT

private slots:
    void commandIsBoundedAcrossRedirects();
    void shutdownIsBoundedWhateverTheCameraDoes();
    void shutdownSendsAllWhileTheCameraAnswers();
    void shutdownEndsAtTheFirstUnansweredCommand();
};

void TestCameraShutdown::commandIsBoundedAcrossRedirects() {
    struct TCase {
        TCase(const QString &caseName, const QList<TFakeAnswer> &caseAnswers)
            : name(caseName)
            , answers(caseAnswers) {}
        QString name;
        QList<TFakeAnswer> answers;
        std::unique_ptr<TFakeCamera> camera = std::make_unique<TFakeCamera>();
        std::unique_ptr<TFakeCamera> next = std::make_unique<TFakeCamera>();
        QStringList messages;
        std::chrono::milliseconds took{0};
    };
    std::vector<TCase> cases;
    cases.push_back({u"302, then endless header lines"_s,
                     {TFakeAnswer::endless("HTTP/1.1 302 Found\r\nLocation: /b\r\n",
                                           QByteArray("X-Filler: y\r\n").repeated(100))}});
    cases.push_back(
        {u"endless status line"_s, {TFakeAnswer::endless("HTTP/1.1 200 ", QByteArray(4096, 'x'))}});
    QList<TFakeAnswer> slow;
    for (int hop = 1; hop <= 6; ++hop)
        slow.append(TFakeAnswer::redirect(302, "/hop/" + QByteArray::number(hop)).after(1000ms));
    cases.push_back({u"six slow redirects"_s, slow});

    std::vector<std::function<void()>> runs;
    for (TCase &c : cases) {
        for (const TFakeAnswer &answer : c.answers)
            c.camera->queueAnswer(answer);
        runs.push_back([&c] {
            TCamera owner{QString()};
            THttpCommandThread worker(&owner);
            const auto start = std::chrono::steady_clock::now();
            worker.Push({c.camera->url(QString()), kMove});
            // A stop: it follows even a command that timed out.
            worker.Push(MotionCommand(PanTiltStop, c.next->url(QString()),
                                      u"/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2"_s));
            c.next->waitForRequests(1, kArrival);
            c.took = since(start);
            worker.RequestStop();
            worker.Join();
            owner.FetchErrors(&c.messages);
        });
    }
    together(runs);
    for (const TCase &c : cases) {
        QVERIFY2(c.took >= kBudget - 100ms, qPrintable(c.name));
        QVERIFY2(c.took < kBudget + kSlack, qPrintable(c.name));
        QCOMPARE(messagesOf(c.messages),
                 QStringList{u"Response from %1 timed out."_s.arg(c.camera->host())});
    }
}

void TestCameraShutdown::shutdownIsBoundedWhateverTheCameraDoes() {
    struct TCase {
        TCase(const QString &caseName, std::function<QString()> caseHost)
            : name(caseName)
            , host(std::move(caseHost)) {}
        QString name;
        std::function<QString()> host;
        std::chrono::milliseconds took{0};
        qsizetype queuedAfter = 0;
    };
    TFakeCamera silent;
    silent.setDefaultAnswer(TFakeAnswer::silent());
    TFullBacklog backlog;
    TFakeCamera late;
    late.setDefaultAnswer(TFakeAnswer().after(4000ms));
    TFakeCamera endless;
    endless.setDefaultAnswer(TFakeAnswer::endless("HTTP/1.1 200 ", QByteArray(4096, 'x')));
    std::vector<TCase> cases;
    cases.push_back({u"silent"_s, [&] {
                         return silent.host();
                     }});
    cases.push_back({u"connect never answered"_s, [&] {
                         return backlog.host();
                     }});
    cases.push_back({u"answers after 4 s"_s, [&] {
                         return late.host();
                     }});
    cases.push_back({u"endless status line"_s, [&] {
                         return endless.host();
                     }});

    std::vector<std::function<void()>> runs;
    for (TCase &c : cases) {
        runs.push_back([&c] {
            TCamera camera(c.host());
            for (int tap = 0; tap < 10; ++tap)
                camera.PanTilt(tap % 2 ? PanTiltStop : PanTiltUp);
            // Let the first command get under way.
            std::this_thread::sleep_for(200ms);
            const auto start = std::chrono::steady_clock::now();
            camera.Shutdown(start + kBudget);
            c.took = since(start);
            camera.PanTilt(PanTiltUp);
            camera.Shutdown(start);
        });
    }
    together(runs);
    for (const TCase &c : cases)
        QVERIFY2(c.took < kBudget + kSlack,
                 qPrintable(c.name + u": "_s + QString::number(c.took.count())));
    // The answers after 4 s: one arrived in full, the next was cut at the budget.
    QCOMPARE(late.requests().size(), 2);
    // The silent one: the newest stop went beside the hung move, once past the connect limit.
    QCOMPARE(targetsOf(silent.requests()),
             QByteArrayList({"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2",
                             "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2"}));
}

void TestCameraShutdown::shutdownSendsAllWhileTheCameraAnswers() {
    TFakeCamera camera;
    camera.setDefaultAnswer(TFakeAnswer().after(50ms));
    QByteArrayList sent;
    auto controller = std::make_unique<TCamera>(camera.host());
    for (int preset = 0; preset < 10; ++preset) {
        controller->GotoPreset(preset);
        sent.append("/cgi-bin/ptzctrl.cgi?ptzcmd&poscall&" + QByteArray::number(preset));
    }
    QElapsedTimer closing;
    closing.start();
    controller->Shutdown(std::chrono::steady_clock::now() + kBudget);
    QCOMPARE_LT(closing.elapsed(), 4000);
    QCOMPARE(targetsOf(camera.requests()), sent);
    // Nothing is queued once it is shut down, also not by the destructor.
    controller->Zoom(ZoomIn);
    controller.reset();
    QCOMPARE(camera.requests().size(), 10);
}

void TestCameraShutdown::shutdownEndsAtTheFirstUnansweredCommand() {
    TRefusedPort refused;
    TCamera camera(refused.host());
    for (int tap = 0; tap < 10; ++tap)
        camera.PanTilt(tap % 2 ? PanTiltStop : PanTiltUp);
    QElapsedTimer closing;
    closing.start();
    camera.Shutdown(std::chrono::steady_clock::now() + kBudget);
    QCOMPARE_LT(closing.elapsed(), 2000);
    QStringList lines;
    camera.FetchErrors(&lines);
    // Some may have failed before the close; the close tries one more at most.
    QCOMPARE_GE(lines.size(), 1);
    QCOMPARE_LT(lines.size(), 10);
}

QTEST_GUILESS_MAIN(TestCameraShutdown)
#include "tst_camerashutdown.moc"
