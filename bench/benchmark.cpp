// Measures the camera's command path against the fake camera on loopback and
// prints one "name value unit" line per figure.

#include "camera.h"
#include "fakecamera.h"
#include "figures.h"
#include "httpclient.h"
#include "preamble.h"
#include "snapshotfetcher.h"
#include "snapshotpicture.h"
#include "startup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::percentile;
using bench::print;
constexpr int kStartupRounds = 15;
constexpr int kCallerCalls = 20000;
constexpr int kLatencyPresses = 1000;
constexpr int kLatencyRounds = 10;
constexpr int kWorkerRequests = 10000;
constexpr int kCurlRequests = 300;
constexpr int kPythonRequests = 2000;
constexpr auto kLoopLimit = 120s;
constexpr int kRawRequests = 10000;
constexpr int kLoginCommands = 5000;
constexpr int kLoginRounds = 10;
constexpr auto kIdleWindow = 10s;
// Past the first shared instant of the link questions.
constexpr auto kIdleSettle = 4s;
constexpr int kIdleMaxCameras = 16;
// Requests closer together than this come from one wake-up.
constexpr auto kBurstGap = 100ms;
constexpr int kHelperWaitMs = 5000;
constexpr int kSnapshotPresses = 400;
// Slow enough that a download is under way throughout the presses.
constexpr qint64 kSnapshotTrickle = 1024 * 1024;
constexpr int kStallFetches = 10;

const QStringList kDirections{u"up"_s,      u"down"_s,     u"left"_s,      u"right"_s,  u"leftup"_s,
                              u"rightup"_s, u"leftdown"_s, u"rightdown"_s, u"ptzstop"_s};

double seconds(TClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The same URLs for every contender: the nine pan/tilt commands in turn.
QStringList commandUrls(const TFakeCamera &camera, int count) {
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls.append(camera.url(u"/cgi-bin/ptzctrl.cgi?ptzcmd&"_s +
                               kDirections[i % kDirections.size()] + u"&3&2"_s));
    return urls;
}

// The least a client can do per command: connect, send the request, read the
// status line, close. False when any step fails.
bool rawRound(quint16 port, const QByteArray &request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
              send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
                  ssize_t(request.size());
    char buffer[4096];
    for (bool line = false; ok && !line;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        ok = got > 0;
        line = ok && std::memchr(buffer, '\n', size_t(got));
    }
    ::close(fd);
    return ok;
}

QByteArray requestOf(const TFakeCamera &camera, const QString &url) {
    return "GET " + QUrl(url).path(QUrl::FullyEncoded).toLatin1() + '?' +
           QUrl(url).query(QUrl::FullyEncoded).toLatin1() +
           " HTTP/1.1\r\nHost: " + camera.host().toLatin1() + "\r\nConnection: close\r\n\r\n";
}

void callerCost() {
    TFakeCamera camera;
    std::vector<double> costs;
    costs.reserve(kCallerCalls);
    {
        TCamera controller(camera.host());
        for (int i = 0; i < kCallerCalls; ++i) {
            const TClock::time_point start = TClock::now();
            controller.PanTilt(TPanTiltCode(i % 9));
            costs.push_back(
                std::chrono::duration<double, std::nano>(TClock::now() - start).count());
        }
    }
    print("pantilt_caller_median", percentile(costs, 0.5), "ns");
    print("pantilt_caller_p99", percentile(costs, 0.99), "ns");
}

// Microseconds from each of count sends' start to its request at the
// camera, each send finding the path idle; fewer when one failed.
std::vector<double> arrivals(const TFakeCamera &camera, const std::function<bool()> &send,
                             int count) {
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        const qsizetype before = camera.requests().size();
        const TClock::time_point start = TClock::now();
        if (!send() || !camera.waitForRequests(before + 1, 5s))
            break;
        latencies.push_back(
            std::chrono::duration<double, std::micro>(camera.requests()[before].arrival - start)
                .count());
        // Let this exchange finish first.
        std::this_thread::sleep_for(1ms);
    }
    return latencies;
}

// A raw-socket round handed to a thread that waits for it, as the worker
// does: the cost of waking a thread on this machine.
class THandedRound {
public:
    THandedRound(quint16 port, const QByteArray &request)
        : FThread([this, port, request] {
            for (int done = 0;;) {
                std::unique_lock locked(FLock);
                FChanged.wait(locked, [&] { return FStop || FHanded > done; });
                if (FHanded == done)
                    return;
                ++done;
                locked.unlock();
                rawRound(port, request);
            }
        }) {}
    ~THandedRound() {
        {
            std::lock_guard locked(FLock);
            FStop = true;
        }
        FChanged.notify_one();
        FThread.join();
    }
    THandedRound(const THandedRound &) = delete;
    THandedRound &operator=(const THandedRound &) = delete;

    void Hand() {
        {
            std::lock_guard locked(FLock);
            ++FHanded;
        }
        FChanged.notify_one();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FHanded = 0;
    bool FStop = false;
    std::thread FThread; // last: it uses the fields above
};

// The press beside where its time goes, in rounds of alternating order so
// that all four see the same machine (on a loaded one the load changes
// within seconds): the press through the camera's worker; the same command
// as a raw-socket round on this thread; made by the HTTP client on this
// thread (no hand-off at all); and the raw round handed to a waiting thread.
void pressFigures() {
    constexpr int kContenders = 4;
    std::array<TFakeCamera, kContenders> cameras;
    TCamera controller(cameras[0].host());
    const QByteArray rawRequest = requestOf(cameras[1], commandUrls(cameras[1], 1).first());
    THttpClient client;
    const QString clientUrl = commandUrls(cameras[2], 1).first();
    THandedRound handed(cameras[3].port(),
                        requestOf(cameras[3], commandUrls(cameras[3], 1).first()));
    const std::array<std::function<bool()>, kContenders> sends{
        [&] {
            controller.PanTilt(PanTiltUp);
            return true;
        },
        [&] { return rawRound(cameras[1].port(), rawRequest); },
        [&] { return !client.Get(clientUrl).error; },
        [&] {
            handed.Hand();
            return true;
        }};
    std::array<std::vector<double>, kContenders> latencies;
    for (int round = 0; round < kLatencyRounds; ++round) {
        for (int turn = 0; turn < kContenders; ++turn) {
            const int which = (round + turn) % kContenders;
            const std::vector<double> taken =
                arrivals(cameras[which], sends[which], kLatencyPresses / kLatencyRounds);
            latencies[which].insert(latencies[which].end(), taken.begin(), taken.end());
        }
    }
    const double press = percentile(latencies[0], 0.5);
    print("press_to_arrival_median", press, "us");
    print("press_to_arrival_p99", percentile(latencies[0], 0.99), "us");
    print("raw_round_to_arrival_median", percentile(latencies[1], 0.5), "us");
    print("ratio_press_to_raw_round", press / percentile(latencies[1], 0.5), "x");
    print("client_get_to_arrival_median", percentile(latencies[2], 0.5), "us");
    print("handed_raw_round_to_arrival_median", percentile(latencies[3], 0.5), "us");
    print("ratio_press_to_handed_raw_round", press / percentile(latencies[3], 0.5),
          "x (goal <= 1.15)");
}

double rawThroughput() {
    TFakeCamera camera;
    const QStringList urls = commandUrls(camera, kRawRequests);
    std::vector<QByteArray> requests;
    for (const QString &url : urls)
        requests.push_back(requestOf(camera, url));
    const TClock::time_point start = TClock::now();
    for (const QByteArray &request : requests) {
        if (!rawRound(camera.port(), request))
            break;
    }
    const double rate = double(camera.requests().size()) / seconds(TClock::now() - start);
    print("throughput_raw_socket_loop", rate, "req/s");
    return rate;
}

double workerThroughput() {
    TFakeCamera camera;
    const QStringList urls = commandUrls(camera, kWorkerRequests);
    const TClock::time_point start = TClock::now();
    {
        THttpCommandThread worker(nullptr);
        const QString origin = camera.url(QString());
        for (const QString &url : urls)
            worker.Push({origin, url.sliced(origin.size())});
        worker.RequestStop();
        worker.Join();
    }
    const double rate = double(camera.requests().size()) / seconds(TClock::now() - start);
    print("throughput_worker", rate, "req/s");
    return rate;
}

// Commands per second through the camera's own queue, to a camera that asks
// for a Digest login (login given) beside one that asks for nothing, in
// rounds of alternating order so that both see the same machine.
void loginThroughput() {
    TFakeLogin digest;
    digest.Scheme = TFakeLogin::DigestMd5;
    digest.User = "operator";
    digest.Password = "bench-pw";
    std::array<TFakeCamera, 2> fakes;
    fakes[1].requireLogin(digest);
    std::array<std::unique_ptr<TCamera>, 2> cameras{std::make_unique<TCamera>(fakes[0].host()),
                                                    std::make_unique<TCamera>(fakes[1].host())};
    cameras[1]->SetUser(QString::fromUtf8(digest.User));
    cameras[1]->SetPassword(QString::fromUtf8(digest.Password));
    std::array<TClock::duration, 2> elapsed{};
    std::array<qsizetype, 2> answered{};
    const int perRound = kLoginCommands / kLoginRounds;
    for (int round = 0; round < kLoginRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            // Each command is one request once the camera's challenge is known.
            const qsizetype before = fakes[which].requests().size();
            const TClock::time_point start = TClock::now();
            for (int i = 0; i < perRound; ++i)
                cameras[which]->PanTilt(TPanTiltCode(i % 9));
            fakes[which].waitForRequests(before + perRound, kLoopLimit);
            elapsed[which] += TClock::now() - start;
            answered[which] +=
                std::min<qsizetype>(fakes[which].requests().size() - before, perRound);
        }
    }
    for (int which = 0; which < 2; ++which) {
        cameras[which]->Shutdown(TClock::now() + 5s);
        QStringList errors;
        cameras[which]->FetchErrors(&errors);
        if (!errors.isEmpty())
            std::fprintf(stderr, "%lld commands failed, the first: %s\n", qlonglong(errors.size()),
                         qPrintable(errors.first()));
    }
    const double plain = double(answered[0]) / seconds(elapsed[0]);
    const double guarded = double(answered[1]) / seconds(elapsed[1]);
    print("throughput_camera_no_login", plain, "cmd/s");
    print("throughput_camera_digest", guarded, "cmd/s");
    print("ratio_digest_to_no_login", guarded / plain, "x (goal >= 0.90)");
}

// The helper process of idleCameras: it serves count fake cameras, so that
// their own wake-ups stay out of the measured process. It prints one host a
// line, then answers each line it reads with the requests, and the bursts of
// requests, that all its cameras got since the line before.
// A picture that JPEG cannot make small: grain in every pixel, at the
// highest quality whose file stays within the fetcher's bound.
QByteArray grainyJpeg() {
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int value =
                std::clamp(x * 255 / picture.width() + int(random.bounded(96)) - 48, 0, 255);
            line[x] = qRgb(value, 255 - value, (value * 3) % 256);
        }
    }
    QByteArray jpeg;
    for (int quality = 95; quality > 0; quality -= 5) {
        jpeg.clear();
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "jpeg", quality);
        if (jpeg.size() <= kSnapshotMaxBody)
            break;
    }
    return jpeg;
}

// Microseconds from each press to its command at the camera; the camera may
// serve the snapshot's requests in between.
std::vector<double> pressArrivals(const TFakeCamera &camera, TCamera &controller) {
    std::vector<double> latencies;
    for (int i = 0; i < kSnapshotPresses; ++i) {
        const qsizetype before = camera.requests().size();
        const TClock::time_point start = TClock::now();
        controller.PanTilt(TPanTiltCode(i % 9));
        std::optional<TClock::time_point> arrival;
        // Beside the command at most a snapshot's request or two.
        for (qsizetype want = before + 1; !arrival && want <= before + 3; ++want) {
            if (!camera.waitForRequests(want, 5s))
                return latencies;
            const QList<TFakeRequest> requests = camera.requests();
            for (qsizetype j = before; j < requests.size() && !arrival; ++j) {
                if (requests[j].target().startsWith("/cgi-bin/"))
                    arrival = requests[j].arrival;
            }
        }
        if (!arrival)
            return latencies;
        latencies.push_back(std::chrono::duration<double, std::micro>(*arrival - start).count());
        std::this_thread::sleep_for(1ms);
    }
    return latencies;
}

// Press-to-request idle and while a snapshot of 3-4 MiB trickles in.
bool snapshotBesidePresses(const QByteArray &jpeg) {
    TFakeCamera camera;
    camera.routeAnswer("/snapshot.jpg", TFakeAnswer::body(jpeg).trickled(kSnapshotTrickle));
    TCamera controller(camera.host());
    const std::vector<double> idle = pressArrivals(camera, controller);
    TSnapshotFetcher fetcher(controller);
    // Back to back for far longer than the presses take.
    for (int tag = 0; tag < 20; ++tag)
        fetcher.Fetch(tag, QSize(320, 180));
    const qsizetype before = camera.requests().size();
    if (!camera.waitForRequests(before + 1, 5s))
        return false;
    const std::vector<double> downloading = pressArrivals(camera, controller);
    if (idle.size() != size_t(kSnapshotPresses) || downloading.size() != size_t(kSnapshotPresses))
        return false;
    print("press_to_arrival_idle_median", percentile(idle, 0.5), "us");
    print("press_to_arrival_idle_p99", percentile(idle, 0.99), "us");
    print("press_to_arrival_snapshot_median", percentile(downloading, 0.5), "us");
    print("press_to_arrival_snapshot_p99", percentile(downloading, 0.99), "us");
    print("ratio_press_snapshot_to_idle", percentile(downloading, 0.5) / percentile(idle, 0.5),
          "x");
    return true;
}

// The longest gap between the ticks of a 1 ms timer on this thread while
// run() goes on, in milliseconds; nullopt when it did not end within the limit.
std::optional<double> longestGap(const std::function<void(QEventLoop &)> &run,
                                 std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    QTimer::singleShot(limit, &loop, [&loop] { loop.exit(1); });
    since.start();
    ticks.start();
    run(loop);
    const bool ended = loop.exec() == 0;
    return ended ? std::optional(double(longest) / 1e6) : std::nullopt;
}

// The GUI thread while 4 MiB snapshots are fetched and decoded one after another.
bool snapshotStall(const QByteArray &jpeg) {
    TFakeCamera camera;
    camera.routeAnswer("/snapshot.jpg", TFakeAnswer::body(jpeg));
    TCamera controller(camera.host());
    const std::optional<double> idle = longestGap(
        [](QEventLoop &loop) { QTimer::singleShot(2s, &loop, [&loop] { loop.exit(); }); }, 10s);
    TSnapshotFetcher fetcher(controller);
    int results = 0;
    int pictures = 0;
    QElapsedTimer elapsed;
    const std::optional<double> fetching = longestGap(
        [&](QEventLoop &loop) {
            const auto next = [&] {
                if (++results == kStallFetches)
                    loop.exit();
                else
                    fetcher.Fetch(results, QSize(320, 180));
            };
            QObject::connect(&fetcher, &TSnapshotFetcher::Fetched, &loop, [&, next] {
                ++pictures;
                next();
            });
            QObject::connect(&fetcher, &TSnapshotFetcher::Failed, &loop, next);
            elapsed.start();
            fetcher.Fetch(0, QSize(320, 180));
        },
        60s);
    if (!idle || !fetching || pictures != kStallFetches)
        return false;
    print("snapshot_jpeg_size", double(jpeg.size()) / 1024.0, "KiB");
    print("snapshot_fetch_mean", double(elapsed.elapsed()) / kStallFetches, "ms");
    print("gui_longest_gap_idle", *idle, "ms");
    print("gui_longest_gap_snapshot", *fetching, "ms");
    return true;
}

int serveFakes(int count) {
    std::vector<std::unique_ptr<TFakeCamera>> fakes;
    for (int i = 0; i < count; ++i) {
        fakes.push_back(std::make_unique<TFakeCamera>());
        std::printf("%s\n", qPrintable(fakes.back()->host()));
    }
    std::fflush(stdout);
    TClock::time_point mark = TClock::now();
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<TClock::time_point> arrivals;
        for (const auto &fake : fakes)
            for (const TFakeRequest &request : fake->requests())
                if (request.arrival >= mark)
                    arrivals.push_back(request.arrival);
        std::sort(arrivals.begin(), arrivals.end());
        int bursts = 0;
        for (size_t i = 0; i < arrivals.size(); ++i)
            bursts += i == 0 || arrivals[i] - arrivals[i - 1] > kBurstGap;
        std::printf("%zu %d\n", arrivals.size(), bursts);
        std::fflush(stdout);
        mark = TClock::now();
    }
    return 0;
}

// One line from the helper, within its bound.
std::optional<QByteArray> helperLine(QProcess &helper) {
    while (!helper.canReadLine())
        if (!helper.waitForReadyRead(kHelperWaitMs))
            return std::nullopt;
    return helper.readLine().trimmed();
}

struct TIdleFigures {
    double Wakeups = 0;   // voluntary context switches per second
    double Questions = 0; // requests at the cameras per second
    double Instants = 0;  // bursts of those per second
};

// count cameras that watch, and ask from the start, each its own fake camera
// that answers, over the idle window.
std::optional<TIdleFigures> idleCameras(int count) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationFilePath(), {u"fakes"_s, QString::number(count)});
    if (!helper.waitForStarted(kHelperWaitMs))
        return std::nullopt;
    std::vector<std::unique_ptr<TCamera>> cameras;
    for (int i = 0; i < count; ++i) {
        const std::optional<QByteArray> host = helperLine(helper);
        if (!host)
            return std::nullopt;
        cameras.push_back(std::make_unique<TCamera>(QString::fromLatin1(*host)));
        cameras.back()->SetAskBeforeCommand(true);
        cameras.back()->SetWatching(true);
    }
    std::this_thread::sleep_for(kIdleSettle);
    helper.write("\n");
    if (!helperLine(helper))
        return std::nullopt;
    const QHash<QString, long long> before = VoluntarySwitches(getpid());
    std::this_thread::sleep_for(kIdleWindow);
    const QHash<QString, long long> after = VoluntarySwitches(getpid());
    helper.write("\n");
    const std::optional<QByteArray> counts = helperLine(helper);
    const auto closed = TClock::now();
    for (const auto &camera : cameras)
        camera->BeginShutdown(closed + 2s);
    cameras.clear();
    helper.closeWriteChannel();
    if (!helper.waitForFinished(kHelperWaitMs))
        helper.kill();
    const QList<QByteArray> words = counts ? counts->split(' ') : QList<QByteArray>();
    if (words.size() != 2)
        return std::nullopt;
    const double window = seconds(kIdleWindow);
    return TIdleFigures{double(SwitchesBetween(before, after)) / window,
                        words[0].toDouble() / window, words[1].toDouble() / window};
}

// One and many idle cameras side by side in one run.
bool idleWakeups() {
    const std::optional<TIdleFigures> one = idleCameras(1);
    const std::optional<TIdleFigures> many = idleCameras(kIdleMaxCameras);
    if (!one || !many) {
        std::fprintf(stderr, "idle cameras: the fake cameras' helper did not answer\n");
        return false;
    }
    print("idle_wakeups_1_camera", one->Wakeups, "per_s");
    print("idle_wakeups_16_cameras", many->Wakeups, "per_s");
    print("idle_questions_1_camera", one->Questions, "per_s");
    print("idle_questions_16_cameras", many->Questions, "per_s");
    print("idle_question_instants_1_camera", one->Instants, "per_s");
    print("idle_question_instants_16_cameras", many->Instants, "per_s");
    return true;
}

// Requests per second of a script that sends the URLs listed in its first argument.
std::optional<double> scriptThroughput(const QString &program, const QStringList &arguments,
                                       int count) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    TFakeCamera camera;
    QTemporaryFile list;
    if (!list.open())
        return std::nullopt;
    QTextStream(&list) << commandUrls(camera, count).join(u'\n') << u'\n';
    list.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const TClock::time_point start = TClock::now();
    process.start(program, arguments + QStringList{list.fileName()});
    if (!process.waitForFinished(int(std::chrono::milliseconds(kLoopLimit).count()))) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const TClock::duration elapsed = TClock::now() - start;
    if (process.exitCode() != 0 || camera.requests().size() != count)
        return std::nullopt;
    return double(count) / seconds(elapsed);
}

void compare(const char *name, const char *ratioName, std::optional<double> rate, double worker) {
    if (!rate) {
        std::fprintf(stderr, "%s: not measured (program missing or loop failed)\n", name);
        return;
    }
    print(name, *rate, "req/s");
    print(ratioName, worker / *rate, "x");
}
} // namespace

int main(int argc, char *argv[]) {
    bench::PrepareProcess();
    QCoreApplication application(argc, argv);
    // The helper of the idle cameras, started by this program itself: its
    // output is the hosts and counts alone.
    if (const QStringList arguments = application.arguments();
        arguments.size() == 3 && arguments[1] == u"fakes"_s)
        return serveFakes(std::clamp(arguments[2].toInt(), 1, kIdleMaxCameras));
    const bench::TBenchRun run(application, u"startup, commands, idle or snapshot"_s);

    if (run.Wanted(u"startup"_s)) {
        if (!StartupFigures(run.Display(), kStartupRounds))
            return 1;
    }
    if (run.Wanted(u"idle"_s)) {
        if (!idleWakeups())
            return 1;
    }
    if (run.Wanted(u"snapshot"_s)) {
        const QByteArray jpeg = grainyJpeg();
        if (!snapshotBesidePresses(jpeg) || !snapshotStall(jpeg))
            return 1;
    }
    if (!run.Wanted(u"commands"_s))
        return 0;
    callerCost();
    pressFigures();
    const double worker = workerThroughput();
    const double raw = rawThroughput();
    print("ratio_worker_to_raw_loop", worker / raw, "x");
    loginThroughput();

    // What a user would script instead: one curl process per command.
    const QString curlLoop =
        uR"(while read -r url; do curl -s -o /dev/null --noproxy '*' "$url" || exit 1; done < "$1")"_s;
    compare("throughput_curl_loop", "ratio_worker_to_curl",
            scriptThroughput(u"sh"_s, {u"-c"_s, curlLoop, u"sh"_s}, kCurlRequests), worker);

    // ... or one Python process sending them all.
    const QString pythonLoop = uR"(import sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
for url in open(sys.argv[1]).read().split():
    opener.open(url).read()
)"_s;
    compare("throughput_python_urllib", "ratio_worker_to_python",
            scriptThroughput(u"python3"_s, {u"-c"_s, pythonLoop}, kPythonRequests), worker);
    return 0;
}
