// What the control API's server costs the program: the time from a WebSocket
// message leaving a real client to its handler running on the GUI thread,
// the GUI thread's longest stall while 1,000 connections open at once (and
// whether a request right after them is answered), and the memory the module
// maps once a server is made, and that the program with the API off never maps
// Qt WebSockets. Prints one "name value unit" line per figure.

#include "fakecamera.h"
#include "figures.h"
#include "preamble.h"
#include "remoteserver.h"
#include "startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::median;
using bench::percentile;
using bench::print;

const QByteArray kToken = "bench-token";
constexpr int kMessages = 2000;
constexpr int kMessageIntervalMs = 2;
constexpr int kConnections = 1000;

QProcess *Surface(QObject *parent, const QStringList &args) {
    auto *process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(u"" TELLVANE_PYTHON3 ""_s, QStringList{u"" REMOTE_SURFACE ""_s} + args);
    return process;
}

// Runs the event loop until the process printed a line starting with word, at most limit.
bool WaitFor(QProcess &process, const QByteArray &word, std::chrono::milliseconds limit) {
    QElapsedTimer took;
    took.start();
    while (took.elapsed() < limit.count() && process.state() != QProcess::NotRunning) {
        while (process.canReadLine())
            if (process.readLine().startsWith(word))
                return true;
        QEventLoop loop;
        QTimer::singleShot(5ms, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

double ResidentKiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble();
    return -1;
}

void Memory() {
    const double before = ResidentKiB();
    TRemoteServer server(TRemoteListen{TRemoteListen::ThisComputer, 0}, kToken,
                         [](const TRemoteCall &) { return TRemoteAnswer(); });
    print("remote_server_resident_growth", ResidentKiB() - before, "KiB");
}

void MessageToHandler() {
    std::vector<double> delays;
    TRemoteServer server(
        TRemoteListen{TRemoteListen::ThisComputer, 0}, kToken, [&](const TRemoteCall &call) {
            const auto now = TClock::now().time_since_epoch();
            if (call.Kind == TRemoteCall::Message) {
                const qint64 sent = QJsonDocument::fromJson(call.Body)[u"sent"_s].toInteger();
                delays.push_back(double(now.count() - sent) / 1e6);
            }
            return TRemoteAnswer{200, "{}"};
        });
    if (!server.ListenError().isEmpty()) {
        qWarning("%s", qPrintable(server.ListenError()));
        return;
    }
    QObject owner;
    QProcess *surface = Surface(
        &owner, {u"pace"_s, u"ws://127.0.0.1:"_s + QString::number(server.Port()) + u"/api/v1/ws"_s,
                 QString::fromLatin1(kToken), QString::number(kMessages),
                 QString::number(kMessageIntervalMs)});
    if (!WaitFor(*surface, "done", 60s))
        qWarning("the WebSocket client did not finish");
    surface->waitForFinished();
    print("ws_message_to_handler_count", double(delays.size()), "");
    print("ws_message_to_handler_median", median(delays), "ms");
    print("ws_message_to_handler_p99", percentile(delays, 0.99), "ms");
    print("ws_message_to_handler_max", percentile(delays, 1.0), "ms");
}

void ManyConnections() {
    int handled = 0;
    TRemoteServer server(TRemoteListen{TRemoteListen::ThisComputer, 0}, kToken,
                         [&](const TRemoteCall &) {
                             ++handled;
                             return TRemoteAnswer{200, "{}"};
                         });
    if (!server.ListenError().isEmpty()) {
        qWarning("%s", qPrintable(server.ListenError()));
        return;
    }
    // The GUI thread's stall: the longest gap between the ticks of a 1 ms timer.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
    });
    tick.start(1ms);
    // The same wait with nothing connecting, for comparison on a shared machine.
    QEventLoop idle;
    QTimer::singleShot(2s, &idle, &QEventLoop::quit);
    idle.exec();
    print("gui_longest_stall_idle", longest, "ms");
    QObject owner;
    QProcess *flood = Surface(&owner, {u"flood"_s, u"127.0.0.1"_s, QString::number(server.Port()),
                                       QString::number(kConnections), u"3"_s});
    // Starting the client is the bench's own work, not the server's.
    longest = 0;
    last = clock.nsecsElapsed();
    QElapsedTimer took;
    took.start();
    if (!WaitFor(*flood, "open", 30s))
        qWarning("the connections did not open");
    print("connections_opened_in", double(took.elapsed()), "ms");
    print("gui_longest_stall_while_connecting", longest, "ms");
    // A surface right after them.
    QProcess curl;
    took.restart();
    curl.start(u"curl"_s,
               {u"-sS"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"--noproxy"_s,
                u"*"_s, u"--max-time"_s, u"10"_s, u"-H"_s,
                u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                u"http://127.0.0.1:"_s + QString::number(server.Port()) + u"/api/v1/state"_s});
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15s, &loop, &QEventLoop::quit);
    loop.exec();
    print("request_after_connections_status", curl.readAllStandardOutput().toDouble(), "");
    print("request_after_connections_took", double(took.elapsed()), "ms");
    WaitFor(*flood, "closed", 30s);
    flood->waitForFinished();
    print("handled_calls", double(handled), "");
}

// Whether the process has Qt WebSockets mapped.
std::optional<bool> MapsWebSockets(pid_t pid) {
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    return maps.readAll().contains("libQt6WebSockets");
}

QByteArray ConfigText(const TFakeCamera &camera, const char *access, quint16 port) {
    return "[camera]\nhost=" + camera.host().toLatin1() + "\n[remote]\naccess=" + access +
           "\nport=" + QByteArray::number(port) +
           "\n[ui]\nlanguage=en\n[ui.mainform]\nleft=100\ntop=100\nwidth=800\nheight=328\n"
           "maximized=0\n";
}

// The real program with the API off, and once on as the check's control (a
// token for this run only where no keyring answers).
void Mapped(const QString &display) {
    TStartupBench bench;
    if (!bench.Start(display)) {
        qWarning("no Xvfb");
        return;
    }
    const TFakeCamera camera;
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    const QString program = QStringLiteral(TELLVANE_PROGRAM);
    std::optional<bool> off;
    std::optional<bool> on;
    bench.Run({program, ConfigText(camera, "off", port)},
              [&](pid_t pid) { off = MapsWebSockets(pid); });
    bench.Run({program, ConfigText(camera, "local", port)}, [&](pid_t pid) {
        // The server is made after the first frame, once the token is there.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && !MapsWebSockets(pid).value_or(true)) {
            QEventLoop loop;
            QTimer::singleShot(50ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        on = MapsWebSockets(pid);
    });
    if (!off || !on) {
        qWarning("the program did not come up");
        return;
    }
    print("websockets_mapped_api_off", *off ? 1 : 0, "bool (goal 0)");
    print("websockets_mapped_api_on", *on ? 1 : 0, "bool (the check's control: 1)");
}

} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    QCoreApplication application(argc, argv);
    const bench::TBenchRun run(application, u"memory, latency, connections or mapped"_s);
    if (run.Wanted(u"memory"_s))
        Memory();
    if (run.Wanted(u"latency"_s))
        MessageToHandler();
    if (run.Wanted(u"connections"_s))
        ManyConnections();
    if (run.Wanted(u"mapped"_s))
        Mapped(run.Display());
    return 0;
}
