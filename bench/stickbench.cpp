// The game controller's path: a stick change until its request line reaches
// the camera (the reading thread's wake-up and hand-over included), and how
// often the process wakes with no controller attached. Prints one "name value
// unit" line per figure.

#include "camera.h"
#include "fakecamera.h"
#include "figures.h"
#include "gamepad.h"
#include "preamble.h"
#include "stickcontrol.h"
#include "virtualpad.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::percentile;
using bench::print;
constexpr int kChanges = 300;
constexpr int kIdleSeconds = 10;

// SDL is opened as if a device were there: what runs while none is attached.
bool DevicePresent() {
    return true;
}

// Context switches of every thread of this process: each one is a wake-up.
long long Switches() {
    long long total = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// The event loop, sleeping whenever nothing is due.
void RunFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// SDL opens on the reading thread, which says so through the mailbox.
bool Started(const TStickControl &control) {
    const QDeadlineTimer limit(5000);
    while (control.Gamepad() && !control.Gamepad()->IsStarted() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return control.Gamepad() && control.Gamepad()->IsStarted();
}

void IdleWakeups() {
    TFakeCamera fake;
    TCamera camera(fake.host());
    {
        // The event loop alone, for comparison.
        const long long before = Switches();
        RunFor(kIdleSeconds * 1000);
        print("idle_wakeups_without_controller_code", double(Switches() - before) / kIdleSeconds,
              "per_s");
    }
    TStickControl control(camera, DevicePresent);
    control.Start();
    if (!Started(control)) {
        std::printf("no SDL: %s\n",
                    control.Gamepad() ? qPrintable(control.Gamepad()->Error()) : "disabled");
        return;
    }
    RunFor(1000);
    const long long before = Switches();
    RunFor(kIdleSeconds * 1000);
    print("idle_wakeups_no_controller_attached", double(Switches() - before) / kIdleSeconds,
          "per_s");
}

void StickToRequest() {
    TSdlForTests sdl;
    TFakeCamera fake;
    TCamera camera(fake.host());
    TStickControl control(camera, DevicePresent);
    TVirtualPad pad;
    control.Start();
    QElapsedTimer found;
    found.start();
    while (!control.Gamepad()->State().Connected && found.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> latencies;
    QRandomGenerator random(7);
    for (int i = 0; i < kChanges; ++i) {
        // A random moment within the poll interval and beyond.
        const QDeadlineTimer pause(int(random.bounded(5, 25)));
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qsizetype before = fake.requests().size();
        // Alternating full and half right: every change is a new speed step.
        pad.Stick(i % 2 ? 1.0 : 0.5, 0);
        const TClock::time_point changed = TClock::now();
        const QDeadlineTimer limit(2000);
        while (fake.requests().size() == before && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (fake.requests().size() == before)
            continue;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(fake.requests()[before].arrival - changed)
                .count());
    }
    pad.Stick(0, 0);
    print("stick_to_request_median", percentile(latencies, 0.5), "ms");
    print("stick_to_request_p99", percentile(latencies, 0.99), "ms");
    print("stick_to_request_max", percentile(latencies, 1.0), "ms");
    print("stick_to_request_samples", double(latencies.size()), "count");
}
} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    QGuiApplication application(argc, argv);
    const bench::TBenchRun run(application, u"idle or stick"_s);
    if (run.Wanted(u"idle"_s))
        IdleWakeups();
    if (run.Wanted(u"stick"_s))
        StickToRequest();
    return 0;
}
