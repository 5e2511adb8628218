// The live picture against a simulator process on 127.0.0.1: a frame's age
// when the GUI thread takes it, the decoder's CPU, press-to-request with the
// picture on beside off, the time a camera switch takes to the other's
// picture, and that a window without the picture never maps FFmpeg. The camera the pad steers is a
// fake one on loopback. Prints one "name value unit" line per figure.

#include "application.h"
#include "fakecamera.h"
#include "figures.h"
#include "padbutton.h"
#include "picturestream.h"
#include "preamble.h"
#include "startup.h"
#include "testclient.h"
#include "timestrip.h"
#include "uitestsupport.h"

#include <QCommandLineOption>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::percentile;
using bench::print;
constexpr int kDefaultDelaySeconds = 60;
constexpr int kDelayWindowSeconds = 10;
constexpr auto kCpuWindow = 20s;
constexpr auto kFirstFrameLimit = 15s;
constexpr int kStartupRounds = 7;
constexpr int kPressRounds = 4;
constexpr int kPressesPerRound = 75;
constexpr auto kPressLimit = 60s;
constexpr int kAnswerLimitMs = 2000;
constexpr int kSwitches = 20;

// The simulator's second stream first, as the window shows it by default.
const std::array<const char *, 2> kMounts{"2", "1"};

// User and system time of every thread of this process.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sets the CPUs of every thread the process has now; those it makes later
// inherit them from their makers.
bool PinThreads(qint64 pid, const cpu_set_t &cpus) {
    const QStringList tasks =
        QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool pinned = !tasks.isEmpty();
    for (const QString &task : tasks)
        pinned = sched_setaffinity(pid_t(task.toInt()), sizeof cpus, &cpus) == 0 && pinned;
    return pinned;
}

// The simulator stands in for a camera, which encodes on hardware of its own:
// with four CPUs or more it gets half of them and this process the rest, so
// that its encoder's bursts do not land on the threads measured. How many it
// got; 0 when it shares them all.
int KeepSimulatorApart(qint64 simulator) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 4)
        return 0;
    cpu_set_t its;
    cpu_set_t ours;
    CPU_ZERO(&its);
    CPU_ZERO(&ours);
    const int half = CPU_COUNT(&all) / 2;
    int given = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all))
            continue;
        if (given < half) {
            CPU_SET(cpu, &its);
            ++given;
        } else {
            CPU_SET(cpu, &ours);
        }
    }
    return PinThreads(simulator, its) && PinThreads(getpid(), ours) ? given : 0;
}

// The simulator, headless, on free ports; its streams' addresses once it listens.
class TSimulator {
public:
    TSimulator()
        : FProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                   {u"--headless"_s, u"--port"_s, u"0"_s, u"--rtsp-port"_s, u"0"_s}) {}

    bool Start() {
        if (FProcess.waitListening() != 0 && FProcess.rtspPort() != 0) {
            print("simulator_cpus_apart", KeepSimulatorApart(FProcess.process().processId()),
                  "count");
            return true;
        }
        std::fprintf(stderr, "simulator: did not listen: %s\n",
                     FProcess.process().readAllStandardError().constData());
        return false;
    }
    QString Address(const char *mount) const {
        return u"rtsp://127.0.0.1:%1/%2"_s.arg(FProcess.rtspPort()).arg(QLatin1StringView(mount));
    }

private:
    camsim::test::SimulatorProcess FProcess;
};

// One stream as the window has it: the decoder's thread posts, the frame is
// taken here on the GUI thread, full size.
class TFrameTaker : public QObject {
public:
    explicit TFrameTaker(std::function<void(const QImage &)> onFrame)
        : FOnFrame(std::move(onFrame)) {}

    bool Open(const QString &address) {
        QString error;
        FStream = MakePictureStream(
            [this] { QMetaObject::invokeMethod(this, &TFrameTaker::Take, Qt::QueuedConnection); },
            &error);
        if (!FStream) {
            std::fprintf(stderr, "picture: no decoder: %s\n", qPrintable(error));
            return false;
        }
        FStream->Open(address, {}, {});
        return true;
    }
    // Runs the event loop until the first frame came; false when none did in time.
    bool WaitFirstFrame() {
        const bool came = QTest::qWaitFor([this] { return Frames > 0; },
                                          int(std::chrono::milliseconds(kFirstFrameLimit).count()));
        if (!came)
            std::fprintf(stderr, "picture: no frame within %lld s: %s\n",
                         qlonglong(std::chrono::seconds(kFirstFrameLimit).count()),
                         FStream ? qPrintable(FStream->State().Detail) : "");
        return came;
    }

    qint64 Frames = 0;

private:
    void Take() {
        const QImage frame = FStream->TakeFrame();
        if (frame.isNull())
            return;
        ++Frames;
        FOnFrame(frame);
    }

    std::function<void(const QImage &)> FOnFrame;
    // Last, so that its thread has ended before this object goes.
    std::unique_ptr<TPictureStream> FStream;
};

void RunEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TAge {
    double AtSeconds = 0; // since the first frame
    double Ms = 0;
};

// A frame's age when taken, by its render time against the same clock now.
bool Delay(const TSimulator &simulator, const char *mount, int seconds) {
    std::vector<TAge> ages;
    qint64 unreadable = 0;
    QElapsedTimer sinceFirst;
    TFrameTaker taker([&](const QImage &frame) {
        const quint32 now = TimeStripNow();
        if (!sinceFirst.isValid())
            sinceFirst.start();
        const std::optional<quint32> rendered = ReadTimeStrip(frame);
        if (!rendered) {
            ++unreadable;
            return;
        }
        // Modulo 2^32 on both sides, so a wrap in between still subtracts right.
        ages.push_back({double(sinceFirst.nsecsElapsed()) / 1e9, double(qint32(now - *rendered))});
    });
    if (!taker.Open(simulator.Address(mount)) || !taker.WaitFirstFrame())
        return false;
    RunEventLoopFor(std::chrono::seconds(seconds));
    const double wall = double(sinceFirst.nsecsElapsed()) / 1e9;
    const QString stream = QString::fromLatin1(mount);
    for (int from = 0; from < seconds; from += kDelayWindowSeconds) {
        std::vector<double> window;
        for (const TAge &age : ages) {
            if (age.AtSeconds >= from && age.AtSeconds < from + kDelayWindowSeconds)
                window.push_back(age.Ms);
        }
        const QString span = u"%1_%2to%3s"_s.arg(stream).arg(from).arg(
            std::min(from + kDelayWindowSeconds, seconds));
        print(u"delay_median_"_s + span, percentile(window, 0.5), "ms");
        print(u"delay_p99_"_s + span, percentile(window, 0.99), "ms");
    }
    std::vector<double> all;
    for (const TAge &age : ages)
        all.push_back(age.Ms);
    print(u"delay_median_"_s + stream, percentile(all, 0.5), "ms (goal <= 80)");
    print(u"delay_p99_"_s + stream, percentile(all, 0.99), "ms (goal <= 150)");
    print(u"delay_max_"_s + stream, percentile(all, 1.0), "ms");
    print(u"frames_taken_per_second_"_s + stream, double(taker.Frames) / wall, "per_s");
    print(u"unreadable_strips_"_s + stream, double(unreadable), "count");
    return !all.empty();
}

// The process's CPU per wall second while it decodes and takes every frame,
// as the window does before painting, after the connection is up.
bool Cpu(const TSimulator &simulator, const char *mount, const char *goal) {
    TFrameTaker taker([](const QImage &) {});
    if (!taker.Open(simulator.Address(mount)) || !taker.WaitFirstFrame())
        return false;
    const qint64 framesBefore = taker.Frames;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunEventLoopFor(kCpuWindow);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const QString stream = QString::fromLatin1(mount);
    print(u"cpu_"_s + stream, 100.0 * (CpuSeconds() - cpuBefore) / seconds, goal);
    print(u"cpu_frames_taken_per_second_"_s + stream, double(taker.Frames - framesBefore) / seconds,
          "per_s");
    return true;
}

QByteArray ConfigText(const TFakeCamera &camera, const QString &picture, bool shown) {
    return "[camera]\nhost=" + camera.host().toLatin1() +
           "\n[camera.picture]\naddress=" + picture.toLatin1() +
           "\n[preview]\nshown=" + (shown ? "1" : "0") +
           "\n[ui]\nlanguage=en\n[ui.mainform]\nleft=100\ntop=100\n"
           "width=800\nheight=328\nmaximized=0\n";
}

// Runs the event loop until camera has a command beyond `seen` (the lamp's
// questions skipped) and moves `seen` past it: when it arrived, if in time.
std::optional<TClock::time_point> NextCommand(const TFakeCamera &camera, qsizetype &seen) {
    const QDeadlineTimer limit(kAnswerLimitMs);
    // The GUI thread sleeps between events, as in the window's own loop, and
    // looks again each millisecond; a spinning thread would sit on a CPU the
    // command worker may be woken onto.
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.start(1);
    while (!limit.hasExpired()) {
        const QList<TFakeRequest> requests = camera.requests();
        for (; seen < requests.size(); ++seen) {
            if (requests[seen].target() != LinkQuestion)
                return requests[seen++].arrival;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::nullopt;
}

// The picture's text is empty only while it plays.
bool PicturePlaying(const TMainForm &form) {
    const auto *picture = form.findChild<QWidget *>(u"panPicture"_s);
    return picture && picture->accessibleDescription().isEmpty();
}

struct TPressTimes {
    std::vector<double> ToRequest; // from the press until its request arrived
    std::vector<double> Handled;   // of that, until the press's handling returned
};

// Pad presses in the window; false when the window, or its picture when
// shown, did not come up.
bool Presses(const TFakeCamera &camera, const QString &picture, bool shown, TPressTimes &times,
             QRandomGenerator &random) {
    TConfigHome home;
    if (!QDir().mkpath(home.ConfigDir()) ||
        !WriteFile(home.ConfigFile(), ConfigText(camera, picture, shown)))
        return false;
    TErrorDialogWatcher dialogs;
    TMainForm form;
    if (!ShowUntilPainted(form))
        return false;
    if (shown && !QTest::qWaitFor([&] { return PicturePlaying(form); },
                                  int(std::chrono::milliseconds(kFirstFrameLimit).count()))) {
        std::fprintf(stderr, "press: the window's picture did not play\n");
        return false;
    }
    // The questions the camera gets once the window is up go first.
    QTest::qWait(500);
    auto *up = form.findChild<TPadButton *>(u"btnMoveUp"_s);
    if (!up)
        return false;
    qsizetype seen = camera.requests().size();
    const QDeadlineTimer limit(std::chrono::milliseconds(kPressLimit).count());
    for (int press = 0; press < kPressesPerRound && !limit.hasExpired(); ++press) {
        const TClock::time_point pressed = TClock::now();
        QTest::mousePress(up, Qt::LeftButton);
        const TClock::time_point handled = TClock::now();
        const std::optional<TClock::time_point> moved = NextCommand(camera, seen);
        QTest::mouseRelease(up, Qt::LeftButton);
        if (moved) {
            times.ToRequest.push_back(
                std::chrono::duration<double, std::micro>(*moved - pressed).count());
            times.Handled.push_back(
                std::chrono::duration<double, std::micro>(handled - pressed).count());
        }
        if (!moved || !NextCommand(camera, seen))
            break;
        // A random moment, as a hand would press again.
        const QDeadlineTimer pause(int(random.bounded(5, 25)));
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (shown && !PicturePlaying(form))
        std::fprintf(stderr, "press: the picture stopped playing during the presses\n");
    for (const QString &text : dialogs.Texts)
        std::fprintf(stderr, "press: error dialog: %s\n", qPrintable(text));
    return true;
}

bool PressToRequest(const TSimulator &simulator) {
    const TFakeCamera camera;
    const QString picture = simulator.Address(kMounts[0]);
    const char *const labels[2] = {"picture_off", "picture_on"};
    TPressTimes times[2];
    QRandomGenerator random(7);
    for (int round = 0; round < kPressRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            if (!Presses(camera, picture, which == 1, times[which], random)) {
                std::fprintf(stderr, "press: the window with the %s did not come up\n",
                             labels[which]);
                return false;
            }
        }
    }
    const std::vector<double> latencies[2] = {times[0].ToRequest, times[1].ToRequest};
    for (int which = 0; which < 2; ++which) {
        const QString label = QString::fromLatin1(labels[which]);
        // The rest is the command worker's wake-up and the loopback connection.
        print(u"press_handled_median_"_s + label, percentile(times[which].Handled, 0.5), "us");
        print(u"press_to_request_median_"_s + label, percentile(latencies[which], 0.5), "us");
        print(u"press_to_request_p99_"_s + label, percentile(latencies[which], 0.99), "us");
        print(u"press_to_request_samples_"_s + label, double(latencies[which].size()), "count");
    }
    print("ratio_press_to_request_on_to_off",
          percentile(latencies[1], 0.5) / percentile(latencies[0], 0.5), "x (goal <= 1.10)");
    print("ratio_press_to_request_p99_on_to_off",
          percentile(latencies[1], 0.99) / percentile(latencies[0], 0.99), "x");
    const auto complete = [](const std::vector<double> &samples) {
        return samples.size() == size_t(kPressRounds * kPressesPerRound);
    };
    if (complete(latencies[0]) && complete(latencies[1]))
        return true;
    std::fprintf(stderr, "press: a press or its release got no request in time\n");
    return false;
}

// Ctrl+1 and Ctrl+2 in turn between two cameras whose pictures are the
// simulator's two streams: from the key to the other stream's first frame.
bool CameraSwitch(const TSimulator &simulator) {
    const TFakeCamera first;
    const TFakeCamera second;
    TConfigHome home;
    const QByteArray config =
        ConfigText(first, simulator.Address(kMounts[0]), true) +
        "[camera2]\nhost=" + second.host().toLatin1() +
        "\n[camera2.picture]\naddress=" + simulator.Address(kMounts[1]).toLatin1() + "\n";
    if (!QDir().mkpath(home.ConfigDir()) || !WriteFile(home.ConfigFile(), config))
        return false;
    TErrorDialogWatcher dialogs;
    TMainForm form;
    form.show();
    form.activateWindow();
    const int firstFrameMs = int(std::chrono::milliseconds(kFirstFrameLimit).count());
    if (!QTest::qWaitForWindowActive(&form) ||
        !QTest::qWaitFor([&] { return PicturePlaying(form); }, firstFrameMs)) {
        std::fprintf(stderr, "switch: the first camera's picture did not play\n");
        return false;
    }
    std::vector<double> times[2];
    for (int turn = 0; turn < kSwitches; ++turn) {
        const int to = (turn + 1) % 2;
        const TClock::time_point asked = TClock::now();
        QTest::keyClick(&form, Qt::Key(Qt::Key_1 + to), Qt::ControlModifier);
        // The old frame goes with the key; playing again means the new stream's frame.
        if (PicturePlaying(form) ||
            !QTest::qWaitFor([&] { return PicturePlaying(form); }, firstFrameMs)) {
            std::fprintf(stderr, "switch: camera %d's picture did not play\n", to + 1);
            return false;
        }
        times[to].push_back(
            std::chrono::duration<double, std::milli>(TClock::now() - asked).count());
        // A moment on the picture, as an operator looks before switching on.
        QTest::qWait(300);
    }
    for (int to = 0; to < 2; ++to) {
        const QString stream = QString::fromLatin1(kMounts[to]);
        print(u"switch_to_first_frame_median_"_s + stream, percentile(times[to], 0.5),
              "ms (goal <= 1000)");
        print(u"switch_to_first_frame_max_"_s + stream, percentile(times[to], 1.0), "ms");
    }
    for (const QString &text : dialogs.Texts)
        std::fprintf(stderr, "switch: error dialog: %s\n", qPrintable(text));
    return dialogs.Texts.isEmpty();
}

// Whether the process has FFmpeg's decoder library mapped.
std::optional<bool> MapsDecoder(pid_t pid) {
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    return maps.readAll().contains("libavcodec");
}

// Tellvane started with the picture off: start-up and memory beside the bare
// window, and no FFmpeg in it; one start with the picture on shows the check
// sees FFmpeg when it is there.
bool StartupWithPictureOff(TStartupBench &bench, const TSimulator &simulator) {
    const TFakeCamera camera;
    const QString picture = simulator.Address(kMounts[0]);
    const QString program = QStringLiteral(TELLVANE_PROGRAM);
    const TStartupContender off{program, ConfigText(camera, picture, false)};
    const TStartupContender on{program, ConfigText(camera, picture, true)};
    std::optional<bool> mappedOff;
    std::optional<bool> mappedOn;
    const auto sampleOff = bench.Run(off, [&](pid_t pid) { mappedOff = MapsDecoder(pid); });
    const auto sampleOn = bench.Run(on, [&](pid_t pid) {
        // The module loads as the picture's view is made; give its stream a moment.
        QTest::qWait(1000);
        mappedOn = MapsDecoder(pid);
    });
    if (!sampleOff || !sampleOn || !mappedOff || !mappedOn)
        return false;
    print("libavcodec_mapped_picture_off", *mappedOff ? 1 : 0, "bool (goal 0)");
    print("libavcodec_mapped_picture_on", *mappedOn ? 1 : 0, "bool (the check's control: 1)");
    print("rss_picture_on_one_start", sampleOn->RssMb, "MB");
    const auto medians = bench.Medians(
        {off, TStartupContender{QStringLiteral(BARE_WINDOW_PROGRAM), {}}}, kStartupRounds);
    if (!medians)
        return false;
    const auto &[tellvane, bare] = *medians;
    print("startup_median_picture_off", tellvane.StartupMs, "ms");
    print("startup_median_bare_window", bare.StartupMs, "ms");
    print("ratio_startup_picture_off_to_bare", tellvane.StartupMs / bare.StartupMs,
          "x (goal <= 1.15)");
    print("rss_median_picture_off", tellvane.RssMb, "MB");
    print("rss_median_bare_window", bare.RssMb, "MB");
    print("ratio_rss_picture_off_to_bare", tellvane.RssMb / bare.RssMb, "x (goal <= 1.15)");
    return !*mappedOff && *mappedOn;
}
} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    TApplication application(argc, argv);
    const QCommandLineOption seconds(u"seconds"_s, u"How long delay watches each stream"_s,
                                     u"seconds"_s, QString::number(kDefaultDelaySeconds));
    const bench::TBenchRun run(application, u"startup, delay, cpu, press or switch"_s, {seconds});
    bool secondsRead = false;
    const int delaySeconds = run.Value(seconds).toInt(&secondsRead);
    if (!secondsRead || delaySeconds < 1 || delaySeconds > 3600) {
        std::fprintf(stderr, "--seconds: a whole number from 1 to 3600\n");
        return 2;
    }

    TSimulator simulator;
    if (!simulator.Start())
        return 1;
    if (run.Wanted(u"startup"_s)) {
        TStartupBench bench;
        if (!bench.Start(run.Display()) || !StartupWithPictureOff(bench, simulator))
            return 1;
    }
    if (run.Wanted(u"delay"_s)) {
        for (const char *mount : kMounts) {
            if (!Delay(simulator, mount, delaySeconds))
                return 1;
        }
    }
    if (run.Wanted(u"cpu"_s) && (!Cpu(simulator, kMounts[0], "% (goal <= 10)") ||
                                 !Cpu(simulator, kMounts[1], "% (goal <= 25)")))
        return 1;
    if (run.Wanted(u"press"_s) && !PressToRequest(simulator))
        return 1;
    if (run.Wanted(u"switch"_s) && !CameraSwitch(simulator))
        return 1;
    return 0;
}
