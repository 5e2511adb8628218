// Tally latency from the real OBS Studio: from asking OBS to switch program
// until the board tells the camera's change, beside the time a second
// websocket client takes to hear OBS's event of the same switch, in one run.
// The second client only listens: the one that asks hears its events behind
// its answers, which OBS's side of the connection holds back (Nagle).
// Prints one "name value unit" line per figure.

#include "figures.h"
#include "obsstudio.h"
#include "obstally.h"
#include "preamble.h"
#include "tallyboard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using bench::median;
using bench::percentile;
using bench::print;
constexpr int kSwitches = 300;

// Waits for camera 1's tally in the event loop, which wakes at the change.
bool Told(const TTallyBoard &board, TTally expected) {
    if (board.Of(1) == expected)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(5000);
    QObject::connect(&board, &TTallyBoard::Changed, &loop, [&] {
        if (board.Of(1) == expected)
            loop.quit();
    });
    loop.exec();
    return board.Of(1) == expected;
}

void ProgramSwitches() {
    QElapsedTimer clock;
    clock.start();
    TObsStudio studio(u"bench-pass"_s);
    if (const QString why = studio.Start(); !why.isEmpty()) {
        std::fprintf(stderr, "OBS Studio cannot start: %s\n", qPrintable(why));
        return;
    }
    TObsRemote remote(clock);
    if (!remote.Connect(studio.Port(), studio.Password())) {
        std::fprintf(stderr, "the bench's client cannot log in\n");
        return;
    }
    // Two scenes, a camera each.
    for (const auto &[scene, source] : {std::pair{u"A"_s, u"Cam 1"_s}, {u"B"_s, u"Cam 2"_s}}) {
        remote.Request(u"CreateScene"_s, {{u"sceneName"_s, scene}});
        remote.Request(u"CreateInput"_s, {{u"sceneName"_s, scene},
                                          {u"inputName"_s, source},
                                          {u"inputKind"_s, u"color_source_v3"_s}});
    }
    remote.Request(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, u"B"_s}});
    TObsRemote listener(clock);
    if (!listener.Connect(studio.Port(), studio.Password())) {
        std::fprintf(stderr, "the bench's listener cannot log in\n");
        return;
    }

    TTallyBoard board;
    qint64 changedAt = -1;
    QObject::connect(&board, &TTallyBoard::Changed, &board, [&](int camera, TTally) {
        if (camera == 1)
            changedAt = clock.nsecsElapsed();
    });
    TObsTally tally(board);
    tally.SetCameraSources({{1, {u"Cam 1"_s}}, {2, {u"Cam 2"_s}}});
    tally.Open(u"127.0.0.1"_s, studio.Port(), studio.Password());
    if (!QTest::qWaitFor([&] { return board.Of(1) == TTally::Off; }, 10000)) {
        std::fprintf(stderr, "the board never heard OBS\n");
        return;
    }

    std::vector<double> heard, told, later;
    for (int index = 0; index < kSwitches; ++index) {
        const QString scene = index % 2 ? u"B"_s : u"A"_s;
        const TTally expected = index % 2 ? TTally::Off : TTally::Program;
        const qsizetype from = listener.Events().size();
        changedAt = -1;
        const qint64 asked = clock.nsecsElapsed();
        remote.Request(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, scene}});
        const TObsRemote::TEvent *event =
            listener.WaitForEvent(u"CurrentProgramSceneChanged"_s, scene, from);
        if (!event || !Told(board, expected)) {
            std::fprintf(stderr, "switch %d was not told\n", index);
            return;
        }
        heard.push_back(double(event->AtNs - asked) / 1e6);
        told.push_back(double(changedAt - asked) / 1e6);
        later.push_back(double(changedAt - event->AtNs) / 1e6);
    }
    print("obs_switch_to_second_client_median", median(heard), "ms");
    print("obs_switch_to_second_client_p99", percentile(heard, 0.99), "ms");
    print("obs_switch_to_board_median", median(told), "ms");
    print("obs_switch_to_board_p99", percentile(told, 0.99), "ms");
    print("board_after_second_client_median", median(later), "ms");
    print("board_after_second_client_p99", percentile(later, 0.99), "ms");
}
} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    QCoreApplication application(argc, argv);
    const bench::TBenchRun run(application, u"obs"_s);
    if (run.Wanted(u"obs"_s))
        ProgramSwitches();
    return 0;
}
