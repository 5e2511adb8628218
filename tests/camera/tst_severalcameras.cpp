#include "cameratest.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QByteArray kProbe = "/cgi-bin/param.cgi?get_device_conf";
// What a loaded machine may add to a bound before a test calls it a hang.
constexpr auto kSlack = 1000ms;

QByteArray ptz(const QString &parameters) {
    return "/cgi-bin/ptzctrl.cgi?ptzcmd&" + parameters.toUtf8();
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

QList<std::chrono::steady_clock::time_point> questionTimes(const TFakeCamera &fake) {
    QList<std::chrono::steady_clock::time_point> times;
    for (const TFakeRequest &request : fake.requests())
        if (request.target() == kProbe)
            times.append(request.arrival);
    return times;
}

QStringList threadNames() {
    QStringList names;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

} // namespace

// Cameras side by side in one process: none waits for another.
class TestSeveralCameras : public QObject {
    Q_OBJECT

private slots:
    void closeDrainsAllCamerasTogether();
    void hungCameraDelaysNoOther_data();
    void hungCameraDelaysNoOther();
    void questionsOfAllCamerasGoOutTogether();
    void unreachableCamerasDelayNoQuestion_data();
    void unreachableCamerasDelayNoQuestion();
    void oneThreadAsksEveryCamera();
};

void TestSeveralCameras::closeDrainsAllCamerasTogether() {
    constexpr int kHung = 8;
    constexpr auto kBudget = 2000ms;
    std::vector<std::unique_ptr<TFakeCamera>> fakes;
    std::vector<std::unique_ptr<TCamera>> cameras;
    for (int i = 0; i < kHung; ++i) {
        fakes.push_back(std::make_unique<TFakeCamera>());
        fakes.back()->setDefaultAnswer(TFakeAnswer::silent());
    }
    // The last one answers, slowly enough that its stop is still queued at the close.
    fakes.push_back(std::make_unique<TFakeCamera>());
    fakes.back()->setDefaultAnswer(TFakeAnswer().after(300ms));
    for (const auto &fake : fakes) {
        cameras.push_back(std::make_unique<TCamera>(fake->host()));
        cameras.back()->GotoPreset(1);
        cameras.back()->PanTilt(PanTiltStop);
    }
    for (const auto &fake : fakes)
        QVERIFY(fake->waitForRequests(1, kArrival));

    const auto start = std::chrono::steady_clock::now();
    for (const auto &camera : cameras)
        camera->BeginShutdown(start + kBudget);
    // Closing: nothing more is queued.
    cameras.back()->Home();
    // Each wait given a budget of its own, as by a caller that took no time
    // stamp: the first deadline holds.
    for (const auto &camera : cameras)
        camera->Shutdown(std::chrono::steady_clock::now() + kBudget);
    const std::chrono::milliseconds took = since(start);

    QVERIFY2(took < kBudget + kSlack, qPrintable(QString::number(took.count())));
    QCOMPARE(targetsOf(fakes.back()->requests()),
             QByteArrayList({ptz(u"poscall&1"_s), ptz(u"ptzstop&3&2"_s)}));
    // A hung one's stop waits for its command until that has gone unanswered
    // for the connect limit of 3 s, and then goes beside it if the budget
    // still lasts; a loaded machine may have taken that long to get here.
    for (int i = 0; i < kHung; ++i) {
        const QList<TFakeRequest> requests = fakes[i]->requests();
        QVERIFY(!requests.isEmpty());
        const auto due = requests.constFirst().arrival + 3000ms;
        QByteArrayList expected{ptz(u"poscall&1"_s)};
        if (due < start + kBudget - 200ms)
            expected.append(ptz(u"ptzstop&3&2"_s));
        else if (due < start + kBudget + 200ms && requests.size() == 2)
            continue; // too near the budget's end to tell
        QCOMPARE(targetsOf(requests), expected);
    }
}

void TestSeveralCameras::hungCameraDelaysNoOther_data() {
    QTest::addColumn<bool>("connects");
    QTest::newRow("request never answered") << true;
    QTest::newRow("connection never accepted") << false;
}

void TestSeveralCameras::hungCameraDelaysNoOther() {
    QFETCH(bool, connects);
    constexpr int kPresses = 5;
    TFakeCamera silent;
    silent.setDefaultAnswer(TFakeAnswer::silent());
    TFullBacklog backlog;
    TFakeCamera live;
    TCamera hung(connects ? silent.host() : backlog.host());
    TCamera other(live.host());
    hung.SetWatching(true);
    other.SetWatching(true);
    hung.GotoPreset(1);
    hung.PanTilt(PanTiltStop);
    if (connects)
        QVERIFY(silent.waitForRequests(1, kArrival));
    const auto start = std::chrono::steady_clock::now();
    for (int press = 0; press < kPresses; ++press) {
        other.GotoPreset(press);
        // Far inside the hung camera's time-out of 5 s.
        QVERIFY(live.waitForRequests(press + 1, 500ms));
    }
    QCOMPARE_LT(since(start), 2000ms);
    QStringList lines;
    hung.FetchErrors(&lines);
    QCOMPARE(lines, QStringList());
    QCOMPARE(other.Link().State, TCameraLink::Answering);
    hung.Shutdown(std::chrono::steady_clock::now());
}

void TestSeveralCameras::questionsOfAllCamerasGoOutTogether() {
    constexpr int kCameras = 2;
    // Half a second apart: on instants of their own they would never meet.
    constexpr auto kApart = 1500ms;
    constexpr auto kTogether = 400ms;
    std::vector<std::unique_ptr<TFakeCamera>> fakes;
    std::vector<std::unique_ptr<TCamera>> cameras;
    for (int i = 0; i < kCameras; ++i) {
        if (i)
            std::this_thread::sleep_for(kApart);
        fakes.push_back(std::make_unique<TFakeCamera>());
        cameras.push_back(std::make_unique<TCamera>(fakes.back()->host()));
        cameras.back()->SetWatching(true);
        cameras.back()->Home();
    }
    for (const auto &fake : fakes)
        QVERIFY(fake->waitForRequests(3, kArrival));
    cameras.clear();

    const auto first = questionTimes(*fakes.front()).front();
    for (const auto &fake : fakes) {
        const auto times = questionTimes(*fake);
        QCOMPARE_GE(times.size(), 2);
        for (const auto at : times) {
            // The instants all share: apart by whole seconds.
            const auto apart = std::chrono::abs(at - first) % 1000ms;
            QVERIFY2(apart < kTogether || apart > 1000ms - kTogether,
                     qPrintable(QString::number(
                         std::chrono::duration_cast<std::chrono::milliseconds>(apart).count())));
        }
    }
}

void TestSeveralCameras::unreachableCamerasDelayNoQuestion_data() {
    QTest::addColumn<bool>("connects");
    QTest::newRow("question never answered") << true;
    QTest::newRow("connection never accepted") << false;
}

void TestSeveralCameras::unreachableCamerasDelayNoQuestion() {
    QFETCH(bool, connects);
    constexpr int kHung = 3;
    constexpr int kQuestions = 3;
    constexpr auto kInterval = 3000ms;
    TFakeCamera silent;
    silent.setDefaultAnswer(TFakeAnswer::silent());
    TFullBacklog backlog;
    TFakeCamera live;
    std::vector<std::unique_ptr<TCamera>> cameras;
    for (int i = 0; i < kHung; ++i)
        cameras.push_back(std::make_unique<TCamera>(connects ? silent.host() : backlog.host()));
    cameras.push_back(std::make_unique<TCamera>(live.host()));
    for (const auto &camera : cameras) {
        camera->SetAskBeforeCommand(true);
        camera->SetWatching(true);
    }
    QVERIFY(live.waitForRequests(kQuestions, kQuestions * (kInterval + kSlack)));
    // Each hung question takes its 2 s: one waited for after another, they
    // would hold the live camera's question up by seconds.
    const auto times = questionTimes(live);
    for (qsizetype i = 1; i < times.size(); ++i) {
        const auto apart =
            std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]);
        QVERIFY2(apart < kInterval + 900ms, qPrintable(QString::number(apart.count())));
    }
    QCOMPARE(cameras.back()->Link().State, TCameraLink::Answering);
    for (int i = 0; i < kHung; ++i)
        QVERIFY(waitForState(*cameras[i], TCameraLink::NoAnswer, 2000ms + kSlack));
    if (connects)
        QCOMPARE_GE(questionTimes(silent).size(), kHung * (kQuestions - 1));
}

void TestSeveralCameras::oneThreadAsksEveryCamera() {
    constexpr int kCameras = 16;
    const QString name = u"linkquestions"_s;
    std::vector<std::unique_ptr<TFakeCamera>> fakes;
    for (int i = 0; i < kCameras; ++i)
        fakes.push_back(std::make_unique<TFakeCamera>());
    const qsizetype before = threadNames().size();
    QCOMPARE(threadNames().count(name), 0);
    std::vector<std::unique_ptr<TCamera>> cameras;
    const auto add = [&](int count) {
        for (int i = int(cameras.size()); i < count; ++i) {
            cameras.push_back(std::make_unique<TCamera>(fakes[i]->host()));
            cameras.back()->SetAskBeforeCommand(true);
            cameras.back()->SetWatching(true);
        }
        for (int i = 0; i < count; ++i)
            if (!fakes[i]->waitForRequests(1, 2 * (3000ms + kSlack)))
                return false;
        return true;
    };
    QVERIFY(add(1));
    const qsizetype one = threadNames().size() - before;
    QVERIFY(add(kCameras));
    const QStringList names = threadNames();
    // The first camera brings its worker's threads and the questions'; each
    // further one only its worker's.
    QCOMPARE(names.size() - before, kCameras * one - (kCameras - 1));
    QCOMPARE(names.count(name), 1);
    for (const auto &camera : cameras)
        QVERIFY(waitForState(*camera, TCameraLink::Answering, kSlack));
    // The last camera to go takes the questions' thread along.
    cameras.clear();
    QTRY_COMPARE(threadNames().count(name), 0);
    QTRY_COMPARE(threadNames().size(), before);
}

QTEST_GUILESS_MAIN(TestSeveralCameras)
#include "tst_severalcameras.moc"
