#include "startup.h"

#include "fakecamera.h"
#include "figures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::median;
using bench::print;

constexpr auto kMapLimit = 10s;
constexpr auto kSettle = 1s;

QString freeDisplay() {
    for (int number = 90; number < 200; ++number) {
        if (number != 99 && !QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)) &&
            !QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)))
            return u":%1"_s.arg(number);
    }
    return {};
}

// The Xvfb the figures run on, with a connection that sees every top-level
// window being mapped.
class TXServer {
public:
    ~TXServer() {
        if (FConnection)
            xcb_disconnect(FConnection);
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            FProcess.waitForFinished(5000);
        }
    }

    bool Start(const QString &display) {
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(u"Xvfb"_s, {display, u"-screen"_s, u"0"_s, u"1920x1080x24"_s, u"-nolisten"_s,
                                   u"tcp"_s});
        if (!FProcess.waitForStarted(5000))
            return false;
        const TClock::time_point deadline = TClock::now() + 10s;
        while (TClock::now() < deadline && FProcess.state() == QProcess::Running) {
            xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
            if (!xcb_connection_has_error(connection)) {
                FConnection = connection;
                break;
            }
            xcb_disconnect(connection);
            std::this_thread::sleep_for(20ms);
        }
        // Another server on that display would answer while ours has ended.
        if (!FConnection || FProcess.state() != QProcess::Running)
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(FConnection,
                                  xcb_intern_atom(FConnection, 0, sizeof name - 1, name), nullptr),
            &free);
        if (!atom)
            return false;
        FPidAtom = atom->atom;
        return true;
    }

    // When the first top-level window of `pid` was mapped.
    std::optional<TClock::time_point> WaitForMap(pid_t pid, TClock::time_point deadline) {
        const int descriptor = xcb_get_file_descriptor(FConnection);
        while (TClock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
                const TClock::time_point arrival = TClock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect && PidOf(map->window) == pid)
                    return arrival;
            }
            if (xcb_connection_has_error(FConnection))
                return std::nullopt;
            pollfd wait{descriptor, POLLIN, 0};
            poll(&wait, 1, 50);
        }
        return std::nullopt;
    }

private:
    pid_t PidOf(xcb_window_t window) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(
                FConnection,
                xcb_get_property(FConnection, 0, window, FPidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return -1;
        return pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply.get())));
    }

    QProcess FProcess;
    xcb_connection_t *FConnection = nullptr;
    xcb_atom_t FPidAtom = XCB_ATOM_NONE;
};

double rssMb(pid_t pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The same environment for both programs: the bench's own, on its Xvfb, with
// a configuration home and runtime folder of their own.
std::vector<std::string> childEnvironment(const QString &display, const QString &home) {
    std::vector<std::string> environment;
    const char *replaced[] = {"DISPLAY=",         "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                              "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "XDG_SESSION_TYPE="};
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&text](const char *name) { return text.starts_with(name); }))
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display.toStdString());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("XDG_CONFIG_HOME=" + QString(home + u"/config"_s).toStdString());
    environment.push_back("XDG_RUNTIME_DIR=" + QString(home + u"/runtime"_s).toStdString());
    return environment;
}

} // namespace

struct TStartupBench::TState {
    TXServer Server;
    QTemporaryDir Home;
    std::vector<std::string> Environment;
};

TStartupBench::TStartupBench()
    : FState(std::make_unique<TState>()) {}

TStartupBench::~TStartupBench() = default;

bool TStartupBench::Start(QString display) {
    if (display.isEmpty())
        display = freeDisplay();
    if (display.isEmpty() || !FState->Home.isValid() || !FState->Server.Start(display)) {
        std::fprintf(stderr, "startup: could not start Xvfb on %s\n", qPrintable(display));
        return false;
    }
    const QDir home(FState->Home.path());
    home.mkpath(u"config/Tellvane"_s);
    home.mkpath(u"runtime"_s);
    QFile::setPermissions(home.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FState->Environment = childEnvironment(display, home.path());
    return true;
}

std::optional<TStartupSample> TStartupBench::Run(const TStartupContender &contender,
                                                 const std::function<void(pid_t)> &whileUp) {
    if (!contender.Config.isEmpty()) {
        QFile file(FState->Home.path() + u"/config/Tellvane/config.ini"_s);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(contender.Config) != contender.Config.size())
            return std::nullopt;
    }
    std::vector<char *> envp;
    for (const std::string &entry : FState->Environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string path = contender.Program.toStdString();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};

    pid_t pid = -1;
    const TClock::time_point start = TClock::now();
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return std::nullopt;
    std::optional<TStartupSample> sample;
    if (const auto mapped = FState->Server.WaitForMap(pid, start + kMapLimit)) {
        std::this_thread::sleep_until(*mapped + kSettle);
        sample = TStartupSample{std::chrono::duration<double, std::milli>(*mapped - start).count(),
                                rssMb(pid)};
        if (whileUp)
            whileUp(pid);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!sample)
        std::fprintf(stderr, "startup: %s did not map a window\n", path.c_str());
    return sample;
}

std::optional<std::array<TStartupSample, 2>>
TStartupBench::Medians(const std::array<TStartupContender, 2> &contenders, int rounds) {
    std::vector<double> startup[2];
    std::vector<double> rss[2];
    for (int round = 0; round <= rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const std::optional<TStartupSample> sample = Run(contenders[which]);
            if (!sample)
                return std::nullopt;
            if (round > 0) {
                startup[which].push_back(sample->StartupMs);
                rss[which].push_back(sample->RssMb);
            }
        }
    }
    return std::array{TStartupSample{median(startup[0]), median(rss[0])},
                      TStartupSample{median(startup[1]), median(rss[1])}};
}

bool StartupFigures(QString display, int rounds) {
    TStartupBench bench;
    if (!bench.Start(display))
        return false;
    // Tellvane's camera is the fake one on loopback, never the built-in address.
    TFakeCamera camera;
    const QByteArray configText = "[camera]\nhost=" + camera.host().toLatin1() +
                                  "\n[ui]\nlanguage=en\n[ui.mainform]\nleft=100\ntop=100\n"
                                  "width=450\nheight=328\nmaximized=0\n";
    const auto medians =
        bench.Medians({TStartupContender{QStringLiteral(TELLVANE_PROGRAM), configText},
                       TStartupContender{QStringLiteral(BARE_WINDOW_PROGRAM), {}}},
                      rounds);
    if (!medians)
        return false;
    if (camera.requests().size() != 0)
        std::fprintf(stderr, "startup: Tellvane sent %lld requests while starting\n",
                     qlonglong(camera.requests().size()));
    const auto &[tellvane, bare] = *medians;
    print("startup_tellvane_median", tellvane.StartupMs, "ms");
    print("startup_bare_window_median", bare.StartupMs, "ms");
    print("ratio_startup", tellvane.StartupMs / bare.StartupMs, "x (goal <= 1.10)");
    print("rss_tellvane_median", tellvane.RssMb, "MB");
    print("rss_bare_window_median", bare.RssMb, "MB");
    print("ratio_rss", tellvane.RssMb / bare.RssMb, "x (goal <= 1.10)");
    return true;
}

QHash<QString, long long> VoluntarySwitches(pid_t pid) {
    QHash<QString, long long> switches;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                switches.insert(task, line.mid(line.indexOf(':') + 1).trimmed().toLongLong());
        }
    }
    return switches;
}

long long SwitchesBetween(const QHash<QString, long long> &before,
                          const QHash<QString, long long> &after) {
    long long woken = 0;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread)
        woken += thread.value() - before.value(thread.key(), 0);
    return woken;
}
