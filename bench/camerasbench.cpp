// The window with every camera configured beside the same with one camera:
// start-up and memory, idle wake-ups and a pad press until its request
// reaches the selected camera; and a camera switch with every preset shown
// and pictured beside one without pictures. Every camera is a fake one on
// loopback. Prints one "name value unit" line per figure.

#include "application.h"
#include "cameraconfig.h"
#include "fakecamera.h"
#include "figures.h"
#include "padbutton.h"
#include "preamble.h"
#include "presetbutton.h"
#include "presetnumbers.h"
#include "presetpicturecache.h"
#include "startup.h"
#include "uitestsupport.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::percentile;
using bench::print;
constexpr int kStartupRounds = 15;
constexpr auto kIdleSettle = 3s;
constexpr auto kIdleWindow = 10s;
constexpr int kIdleRounds = 2;
constexpr int kPressRounds = 4;
constexpr int kPressesPerRound = 75;
constexpr auto kPressLimit = 60s;
constexpr int kAnswerLimitMs = 2000;
constexpr int kSwitchRounds = 2;
constexpr int kSwitchesPerRound = 20;
constexpr int kPicturesLimitMs = 5000;

using TCameras = std::array<TFakeCamera, MaxCameras>;

// The window with one camera and the one with all of them, in this order.
constexpr std::array<int, 2> kCounts{1, MaxCameras};
const char *const kLabels[2] = {"1_camera", "16_cameras"};
static_assert(MaxCameras == 16, "the labels name the count");

// The first `count` fake cameras, camera 1 in its own section and each
// further one in [cameraN] with a name; the first stays selected.
QByteArray ConfigText(const TCameras &cameras, int count) {
    QByteArray text = "[camera]\nhost=" + cameras[0].host().toLatin1() + '\n';
    for (int number = 2; number <= count; ++number)
        text += "[camera" + QByteArray::number(number) +
                "]\nhost=" + cameras[number - 1].host().toLatin1() + "\nname=Bench " +
                QByteArray::number(number) + '\n';
    return text + "[ui]\nlanguage=en\n[ui.mainform]\nleft=100\ntop=100\n"
                  "width=450\nheight=328\nmaximized=0\n";
}

qsizetype RequestCount(const TCameras &cameras) {
    qsizetype total = 0;
    for (const TFakeCamera &camera : cameras)
        total += camera.requests().size();
    return total;
}

bool StartupAndMemory(TStartupBench &bench, const TCameras &cameras) {
    const qsizetype before = RequestCount(cameras);
    const QString program = QStringLiteral(TELLVANE_PROGRAM);
    const auto medians =
        bench.Medians({TStartupContender{program, ConfigText(cameras, kCounts[0])},
                       TStartupContender{program, ConfigText(cameras, kCounts[1])}},
                      kStartupRounds);
    if (!medians)
        return false;
    for (int which = 0; which < 2; ++which) {
        print("startup_median", kLabels[which], (*medians)[which].StartupMs, "ms");
        print("rss_median", kLabels[which], (*medians)[which].RssMb, "MB");
    }
    print("ratio_startup_16_to_1", (*medians)[1].StartupMs / (*medians)[0].StartupMs,
          "x (goal <= 1.05)");
    print("ratio_rss_16_to_1", (*medians)[1].RssMb / (*medians)[0].RssMb, "x (goal <= 1.10)");
    // Each start is killed a second after its window is up.
    print("requests_during_startup_rounds", double(RequestCount(cameras) - before), "count");
    return true;
}

struct TIdleSample {
    double WakeupsPerSecond = 0;
    double Threads = 0;
    double Requests = 0;
};

// Left alone with its window up, counted over the idle window. A thread that
// ends within it takes its count along: the figure errs low, never high.
std::optional<TIdleSample> Idle(TStartupBench &bench, const TCameras &cameras, int count) {
    TIdleSample sample;
    const auto up = bench.Run(
        TStartupContender{QStringLiteral(TELLVANE_PROGRAM), ConfigText(cameras, count)},
        [&](pid_t pid) {
            std::this_thread::sleep_for(kIdleSettle);
            const qsizetype requests = RequestCount(cameras);
            const QHash<QString, long long> before = VoluntarySwitches(pid);
            const TClock::time_point start = TClock::now();
            std::this_thread::sleep_for(kIdleWindow);
            const QHash<QString, long long> after = VoluntarySwitches(pid);
            const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
            sample = TIdleSample{double(SwitchesBetween(before, after)) / seconds,
                                 double(after.size()), double(RequestCount(cameras) - requests)};
        });
    if (!up)
        return std::nullopt;
    return sample;
}

bool IdleWakeups(TStartupBench &bench, const TCameras &cameras) {
    std::vector<double> wakeups[2];
    std::vector<double> threads[2];
    std::vector<double> requests[2];
    for (int round = 0; round < kIdleRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const std::optional<TIdleSample> sample = Idle(bench, cameras, kCounts[which]);
            if (!sample)
                return false;
            wakeups[which].push_back(sample->WakeupsPerSecond);
            threads[which].push_back(sample->Threads);
            requests[which].push_back(sample->Requests);
        }
    }
    for (int which = 0; which < 2; ++which) {
        print("idle_wakeups_median", kLabels[which], percentile(wakeups[which], 0.5), "per_s");
        print("threads", kLabels[which], percentile(threads[which], 1.0), "count");
        print("idle_requests_per_window", kLabels[which], percentile(requests[which], 1.0),
              "count");
    }
    print("ratio_idle_wakeups_16_to_1", percentile(wakeups[1], 0.5) / percentile(wakeups[0], 0.5),
          "x (goal <= 1.00)");
    return true;
}

// Runs the event loop until camera has a command beyond `seen` (the lamp's
// questions skipped) and moves `seen` past it: when it arrived, if in time.
std::optional<TClock::time_point> NextCommand(const TFakeCamera &camera, qsizetype &seen) {
    const QDeadlineTimer limit(kAnswerLimitMs);
    while (!limit.hasExpired()) {
        const QList<TFakeRequest> requests = camera.requests();
        for (; seen < requests.size(); ++seen) {
            if (requests[seen].target() != LinkQuestion)
                return requests[seen++].arrival;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::nullopt;
}

// Pad presses on the window's selected camera, the first, from the press
// until its request arrived; false when the window did not come up.
bool Presses(const TCameras &cameras, int count, std::vector<double> &latencies,
             QRandomGenerator &random) {
    TConfigHome home;
    if (!QDir().mkpath(home.ConfigDir()) ||
        !WriteFile(home.ConfigFile(), ConfigText(cameras, count)))
        return false;
    TErrorDialogWatcher dialogs;
    TMainForm form;
    if (!ShowUntilPainted(form))
        return false;
    // The questions every camera gets once the window is up go first.
    QTest::qWait(500);
    auto *up = form.findChild<TPadButton *>(u"btnMoveUp"_s);
    if (!up)
        return false;
    const TFakeCamera &selected = cameras[0];
    qsizetype seen = selected.requests().size();
    const QDeadlineTimer limit(std::chrono::milliseconds(kPressLimit).count());
    for (int press = 0; press < kPressesPerRound && !limit.hasExpired(); ++press) {
        const TClock::time_point pressed = TClock::now();
        QTest::mousePress(up, Qt::LeftButton);
        const std::optional<TClock::time_point> moved = NextCommand(selected, seen);
        QTest::mouseRelease(up, Qt::LeftButton);
        if (moved)
            latencies.push_back(
                std::chrono::duration<double, std::micro>(*moved - pressed).count());
        if (!moved || !NextCommand(selected, seen))
            break;
        // A random moment, as a hand would press again.
        const QDeadlineTimer pause(int(random.bounded(5, 25)));
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    for (const QString &text : dialogs.Texts)
        std::fprintf(stderr, "press: error dialog: %s\n", qPrintable(text));
    return true;
}

bool PressToRequest(const TCameras &cameras) {
    std::vector<double> latencies[2];
    QRandomGenerator random(7);
    for (int round = 0; round < kPressRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            if (!Presses(cameras, kCounts[which], latencies[which], random)) {
                std::fprintf(stderr, "press: the window with %d cameras did not come up\n",
                             kCounts[which]);
                return false;
            }
        }
    }
    for (int which = 0; which < 2; ++which) {
        print("press_to_request_median", kLabels[which], percentile(latencies[which], 0.5), "us");
        print("press_to_request_p99", kLabels[which], percentile(latencies[which], 0.99), "us");
        print("press_to_request_samples", kLabels[which], double(latencies[which].size()), "count");
    }
    print("ratio_press_to_request_16_to_1",
          percentile(latencies[1], 0.5) / percentile(latencies[0], 0.5), "x (goal <= 1.10)");
    const auto complete = [](const std::vector<double> &samples) {
        return samples.size() == size_t(kPressRounds * kPressesPerRound);
    };
    if (complete(latencies[0]) && complete(latencies[1]))
        return true;
    std::fprintf(stderr, "press: a press or its release got no request in time\n");
    return false;
}
QList<int> EveryPreset() {
    QList<int> presets;
    for (int number = 0; number < PresetButtonCount; ++number)
        presets.append(number);
    return presets + MorePresetNumbers();
}

// Every preset a camera can show, on the first two cameras.
QByteArray EveryPresetShown() {
    QByteArray text;
    for (const int number : MorePresetNumbers())
        for (const QByteArray &section : {QByteArray("preset"), QByteArray("camera2.preset")})
            text += '[' + section + QByteArray::number(number) + "]\nenabled=1\n";
    return text;
}

// A picture as the fetcher keeps one: a busy view at the button's size.
QByteArray PresetJpeg(QRandomGenerator &random) {
    QImage picture(384, 216, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            painter.fillRect(x, y, 8, 8, QColor::fromRgb(random.generate()));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    return jpeg;
}

qsizetype PicturedButtons(const TMainForm &form) {
    qsizetype pictured = 0;
    for (const TPresetButton *button : form.findChildren<TPresetButton *>())
        pictured += !button->Picture().isNull();
    return pictured;
}

// Ctrl+2 and Ctrl+1 in turn: how long the key's handling holds the GUI
// thread, and when the new camera's pictures are all on their buttons.
bool Switches(const TCameras &cameras, bool pictured, std::vector<double> &handled,
              std::vector<double> &shown) {
    TConfigHome home;
    if (!QDir().mkpath(home.ConfigDir()) ||
        !WriteFile(home.ConfigFile(), ConfigText(cameras, 2) + EveryPresetShown()))
        return false;
    const QList<int> presets = EveryPreset();
    if (pictured) {
        const TPresetPictureCache cache(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/presets"_s);
        QRandomGenerator random(11);
        for (int camera = 0; camera < 2; ++camera)
            for (const int preset : presets)
                if (!cache.Store(cameras[camera].host(), preset, PresetJpeg(random)).Ok())
                    return false;
    }
    TErrorDialogWatcher dialogs;
    TMainForm form;
    if (!ShowUntilPainted(form))
        return false;
    const qsizetype expected = pictured ? presets.size() : 0;
    if (!QTest::qWaitFor([&] { return PicturedButtons(form) == expected; }, kPicturesLimitMs))
        return false;
    for (int turn = 0; turn < kSwitchesPerRound; ++turn) {
        const Qt::Key key = turn % 2 == 0 ? Qt::Key_2 : Qt::Key_1;
        const TClock::time_point pressed = TClock::now();
        QTest::keyPress(&form, key, Qt::ControlModifier);
        const TClock::time_point back = TClock::now();
        QTest::keyRelease(&form, key, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return PicturedButtons(form) == expected; }, kPicturesLimitMs)) {
            std::fprintf(stderr, "switch: the pictures did not come\n");
            return false;
        }
        handled.push_back(std::chrono::duration<double, std::milli>(back - pressed).count());
        shown.push_back(std::chrono::duration<double, std::milli>(TClock::now() - pressed).count());
    }
    for (const QString &text : dialogs.Texts)
        std::fprintf(stderr, "switch: error dialog: %s\n", qPrintable(text));
    return true;
}

bool CameraSwitch(const TCameras &cameras) {
    const char *const labels[2] = {"no_pictures", "every_preset_pictured"};
    std::vector<double> handled[2];
    std::vector<double> shown[2];
    for (int round = 0; round < kSwitchRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            if (!Switches(cameras, which == 1, handled[which], shown[which])) {
                std::fprintf(stderr, "switch: the window (%s) did not come up\n", labels[which]);
                return false;
            }
        }
    }
    std::printf("switch_buttons %lld count\n", static_cast<long long>(EveryPreset().size()));
    for (int which = 0; which < 2; ++which) {
        print("switch_handled_median", labels[which], percentile(handled[which], 0.5), "ms");
        print("switch_handled_max", labels[which], percentile(handled[which], 1.0), "ms");
    }
    print("switch_pictures_shown_median", labels[1], percentile(shown[1], 0.5), "ms");
    print("switch_pictures_shown_max", labels[1], percentile(shown[1], 1.0), "ms");
    return true;
}
} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    TApplication application(argc, argv);
    const bench::TBenchRun run(application, u"startup, idle, press or switch"_s);

    // Every configured camera is one of these, never the built-in address.
    const TCameras cameras;
    if (run.Wanted(u"startup"_s) || run.Wanted(u"idle"_s)) {
        TStartupBench bench;
        if (!bench.Start(run.Display()))
            return 1;
        if (run.Wanted(u"startup"_s) && !StartupAndMemory(bench, cameras))
            return 1;
        if (run.Wanted(u"idle"_s) && !IdleWakeups(bench, cameras))
            return 1;
    }
    if (run.Wanted(u"press"_s) && !PressToRequest(cameras))
        return 1;
    if (run.Wanted(u"switch"_s) && !CameraSwitch(cameras))
        return 1;
    return 0;
}
