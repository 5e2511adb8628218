// TSL tally: a packet until the board tells its change, over UDP and TCP,
// with quiet spells between packets and with packets 2 ms apart (inside the
// listener's hand-over interval); and a flood of 10,000 packets a second, one
// in ten hostile, for the GUI thread's longest stall, its wake-ups and the
// process's CPU, beside the GUI thread's longest stall with nothing to do. Prints one "name value
// unit" line per figure.

#include "figures.h"
#include "preamble.h"
#include "tslbytes.h"
#include "tsltallysource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::median;
using bench::percentile;
using bench::print;

constexpr int kPackets = 500;
constexpr int kFloodSeconds = 10;
constexpr int kFloodPerSecond = 10'000;

TTslListenerSetup Setup() {
    TTslListenerSetup setup;
    setup.Address = QHostAddress::LocalHost;
    setup.Cameras = {{1, 0, 1}};
    return setup;
}

QByteArray Packet(bool onAir) {
    return TslBytes(
        0, {{1, TslControl(onAir ? TTslLamp::Red : TTslLamp::Off, TTslLamp::Off), "Camera 1"}});
}

class TDatagramSender {
public:
    explicit TDatagramSender(quint16 port)
        : FFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        FTo.sin_family = AF_INET;
        FTo.sin_port = htons(port);
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TDatagramSender() { ::close(FFd); }
    void Send(const QByteArray &bytes) const {
        sendto(FFd, bytes.constData(), std::size_t(bytes.size()), 0,
               reinterpret_cast<const sockaddr *>(&FTo), sizeof FTo);
    }

private:
    int FFd;
    sockaddr_in FTo{};
};

// Of the process, or of the calling thread alone.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each packet flips camera 1; the time from its send until the board says so,
// in ms. A change that does not come within a second counts as lost.
template <typename TSend>
std::vector<double> Latencies(TTallyBoard &board, TSend send, std::chrono::milliseconds apart) {
    std::vector<double> latencies;
    QEventLoop loop;
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
    TClock::time_point sent;
    bool seen = false;
    QObject context;
    QObject::connect(&board, &TTallyBoard::Changed, &context, [&](int, TTally) {
        latencies.push_back(
            std::chrono::duration<double, std::milli>(TClock::now() - sent).count());
        seen = true;
        loop.quit();
    });
    for (int i = 0; i < kPackets; ++i) {
        const TClock::time_point next = TClock::now() + apart;
        seen = false;
        sent = TClock::now();
        send(Packet(i % 2 == 0));
        if (!seen) {
            patience.start(1000);
            loop.exec();
            patience.stop();
        }
        std::this_thread::sleep_until(next);
    }
    return latencies;
}

void Report(const char *name, const std::vector<double> &latencies) {
    print(name, "median", median(latencies), "ms");
    print(name, "p99", percentile(latencies, 0.99), "ms");
    print(name, "max", percentile(latencies, 1.0), "ms");
    print(name, "samples", double(latencies.size()), "count");
    print(name, "lost", double(kPackets - qsizetype(latencies.size())), "count");
}

void MeasureLatency() {
    TTallyBoard board;
    TTslTallySource source(board, Setup());
    const TDatagramSender udp(source.Listener().UdpPort());
    const auto sendUdp = [&](const QByteArray &packet) {
        udp.Send(packet);
    };
    Report("tsl_udp_to_board", Latencies(board, sendUdp, 20ms));
    Report("tsl_udp_to_board_2ms_apart", Latencies(board, sendUdp, 2ms));

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, source.Listener().TcpPort());
    tcp.waitForConnected(5000);
    tcp.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Report("tsl_tcp_to_board", Latencies(
                                   board,
                                   [&](const QByteArray &packet) {
                                       tcp.write(TslStuffed(packet));
                                       tcp.flush();
                                   },
                                   20ms));
}

// The same 1 ms timer with nothing to do: how long the machine alone holds the GUI thread.
void MeasureIdleStall() {
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &ticks,
                     [&] { longest = std::max(longest, since.restart()); });
    QEventLoop loop;
    QTimer::singleShot(kFloodSeconds * 1000, &loop, &QEventLoop::quit);
    since.start();
    ticks.start(1);
    loop.exec();
    print("tsl_idle_gui_longest_stall", double(longest), "ms");
}

void MeasureFlood() {
    TTallyBoard board;
    TTslTallySource source(board, Setup());
    const quint16 port = source.Listener().UdpPort();
    int changes = 0;
    QObject context;
    QObject::connect(&board, &TTallyBoard::Changed, &context, [&](int, TTally) { ++changes; });

    QElapsedTimer since;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &ticks,
                     [&] { longest = std::max(longest, since.restart()); });

    constexpr int total = kFloodSeconds * kFloodPerSecond;
    std::atomic<bool> done{false};
    double senderCpu = 0; // written before done, read after the join
    const std::uint64_t wakeUpsBefore = TMailboxBase::WakeUpsPosted();
    const double cpuBefore = CpuSeconds();
    const double guiCpuBefore = CpuSeconds(RUSAGE_THREAD);
    QElapsedTimer took;
    took.start();
    since.start();
    ticks.start(1);
    std::thread flood([&] {
        const TDatagramSender sender(port);
        const QByteArray hostile = QByteArray(Packet(true)).replace(2, 1, "\x09");
        const QByteArray large = QByteArray(Packet(false) + QByteArray(60'000, 'x'));
        const auto start = TClock::now();
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start +
                                          i * std::chrono::nanoseconds(1s) / kFloodPerSecond);
            sender.Send(i % 100 == 99 ? large : i % 10 == 9 ? hostile : Packet(i % 2 == 1));
        }
        sender.Send(Packet(true));
        senderCpu = CpuSeconds(RUSAGE_THREAD);
        done = true;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done && board.Of(1) == TTally::Program)
            loop.quit();
    });
    check.start(10);
    loop.exec();
    flood.join();
    const double seconds = double(took.elapsed()) / 1000;
    print("tsl_flood_packets_per_second", total / seconds, "1/s");
    print("tsl_flood_gui_wakeups_per_second",
          double(TMailboxBase::WakeUpsPosted() - wakeUpsBefore) / seconds, "1/s");
    print("tsl_flood_board_changes_per_second", changes / seconds, "1/s");
    print("tsl_flood_gui_longest_stall", double(longest), "ms");
    const double cpu = CpuSeconds() - cpuBefore;
    print("tsl_flood_gui_thread_cpu", 100 * (CpuSeconds(RUSAGE_THREAD) - guiCpuBefore) / seconds,
          "%");
    print("tsl_flood_cpu", 100 * cpu / seconds, "%");
    print("tsl_flood_cpu_without_sender", 100 * (cpu - senderCpu) / seconds, "%");
    print("tsl_flood_tally_right_at_end", board.Of(1) == TTally::Program ? 1 : 0, "bool");
}

} // namespace

int main(int argc, char **argv) {
    bench::PrepareProcess();
    QCoreApplication application(argc, argv);
    const bench::TBenchRun run(application, u"latency or flood"_s);
    if (run.Wanted(u"latency"_s))
        MeasureLatency();
    if (run.Wanted(u"flood"_s)) {
        MeasureIdleStall();
        MeasureFlood();
    }
    return 0;
}
