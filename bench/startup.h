#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// Start-up (exec to the X MapNotify of the top-level window) and resident
// memory one second later, of Tellvane and of the bare window, in alternating
// rounds on an Xvfb of their own on `display` (":N"; empty picks a free one).
// Prints the medians and ratios; false when a figure could not be measured.
bool StartupFigures(QString display, int rounds);

struct TStartupSample {
    double StartupMs = 0;
    double RssMb = 0;
};

// A program to start and the config.ini it finds, written anew before each
// start since Tellvane adds its start time; none is written when empty.
struct TStartupContender {
    QString Program;
    QByteArray Config;
};

// An Xvfb of its own and a configuration home of its own, where programs are
// started and timed one at a time.
class TStartupBench {
public:
    TStartupBench();
    ~TStartupBench();
    TStartupBench(const TStartupBench &) = delete;
    TStartupBench &operator=(const TStartupBench &) = delete;

    // On `display` (":N"; empty picks a free one); false when Xvfb did not come up.
    bool Start(QString display);
    // One start, sampled one second after its window was mapped; then
    // `whileUp` (when given) gets its pid before it is killed. Nothing when no
    // window was mapped in time.
    std::optional<TStartupSample> Run(const TStartupContender &contender,
                                      const std::function<void(pid_t)> &whileUp = {});
    // The median figures of each, over `rounds` in alternating order after a
    // first round that warms the caches and is not counted.
    std::optional<std::array<TStartupSample, 2>>
    Medians(const std::array<TStartupContender, 2> &contenders, int rounds);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Voluntary context switches of each thread of the process, by thread id:
// each one is the thread going to sleep, so each is followed by a wake-up.
QHash<QString, long long> VoluntarySwitches(pid_t pid);
// Those between two readings; a thread that ended meanwhile takes its count
// along, so the figure errs low, never high.
long long SwitchesBetween(const QHash<QString, long long> &before,
                          const QHash<QString, long long> &after);
