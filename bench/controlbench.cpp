// The control API beside the pad, in one run: a WebSocket move until its
// request line reaches the camera, beside a pad press, in alternating rounds;
// a flood of 1,000 commands a second over one WebSocket for 10 s against the
// simulator, with how long the GUI thread was ever kept from its timer and
// whether every answer came in order; start-up and memory with the API on
// beside off. Prints one "name value unit" line per figure.

#include "fakecamera.h"
#include "figures.h"
#include "formMain.h"
#include "padbutton.h"
#include "preamble.h"
#include "remoteapi.h"
#include "startup.h"
#include "testclient.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
using bench::median;
using bench::percentile;
using bench::print;

constexpr int kRounds = 40;
constexpr int kFloodRate = 1000; // commands a second
constexpr int kFloodSeconds = 10;

double Ms(TClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Runs the event loop until condition holds, checking every millisecond; a
// loop that sleeps between checks (QTest::qWaitFor sleeps 10 ms) would hold
// back the server's wake-up and stall the thread it measures.
template <typename Condition> bool WaitUntil(Condition condition, int limitMs) {
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || waited.elapsed() > limitMs)
            loop.quit();
    });
    check.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A WebSocket client on blocking sockets, on a thread of its own: it sends
// masked text frames and collects the text frames that come back, so that the
// GUI thread it measures does none of its work.
class TSocketClient {
public:
    bool Connect(quint16 port, const QByteArray &token) {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FSocket < 0 ||
            ::connect(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        const int one = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const QByteArray handshake =
            "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
            token + "\r\n\r\n";
        if (!Write(handshake))
            return false;
        QByteArray head;
        char byte = 0;
        while (!head.endsWith("\r\n\r\n") && ::read(FSocket, &byte, 1) == 1)
            head.append(byte);
        if (!head.startsWith("HTTP/1.1 101"))
            return false;
        FReader = std::thread([this] { Read(); });
        return true;
    }
    ~TSocketClient() {
        if (FSocket >= 0)
            ::shutdown(FSocket, SHUT_RDWR);
        if (FReader.joinable())
            FReader.join();
        if (FSocket >= 0)
            ::close(FSocket);
    }
    // One text frame, masked as a client's must be; when it was written.
    TClock::time_point Send(const QByteArray &text) {
        QByteArray frame;
        frame.append(char(0x81));
        if (text.size() < 126) {
            frame.append(char(0x80 | text.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char(text.size() >> 8));
            frame.append(char(text.size() & 0xff));
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < text.size(); ++i)
            frame.append(char(text[i] ^ mask[i % 4]));
        const auto at = TClock::now();
        Write(frame);
        return at;
    }
    QList<QByteArray> Received() {
        const std::lock_guard lock(FLock);
        return FReceived;
    }

private:
    bool Write(const QByteArray &bytes) {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(FSocket, bytes.constData() + written, bytes.size() - written);
            if (n <= 0)
                return false;
            written += n;
        }
        return true;
    }
    bool ReadExactly(char *into, size_t size) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(FSocket, into + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }
    // Server frames are not masked; pings are answered, closes end it.
    void Read() {
        for (;;) {
            unsigned char head[2];
            if (!ReadExactly(reinterpret_cast<char *>(head), 2))
                return;
            quint64 length = head[1] & 0x7f;
            if (length == 126) {
                unsigned char more[2];
                if (!ReadExactly(reinterpret_cast<char *>(more), 2))
                    return;
                length = quint64(more[0]) << 8 | more[1];
            } else if (length == 127) {
                unsigned char more[8];
                if (!ReadExactly(reinterpret_cast<char *>(more), 8))
                    return;
                length = 0;
                for (const unsigned char part : more)
                    length = length << 8 | part;
            }
            QByteArray payload(qsizetype(length), Qt::Uninitialized);
            if (!ReadExactly(payload.data(), size_t(length)))
                return;
            const int opcode = head[0] & 0x0f;
            if (opcode == 0x9) { // ping: the pong carries its payload back
                QByteArray pong;
                pong.append(char(0x8a));
                pong.append(char(0x80 | payload.size()));
                const char mask[4] = {0, 0, 0, 0};
                pong.append(mask, 4);
                pong.append(payload);
                Write(pong);
            } else if (opcode == 0x8) {
                return;
            } else if (opcode == 0x1) {
                const std::lock_guard lock(FLock);
                FReceived.append(payload);
            }
        }
    }

    int FSocket = -1;
    std::thread FReader;
    std::mutex FLock;
    QList<QByteArray> FReceived;
};

// The window with [remote] on at a free port; its token once it listens.
struct TWindow {
    TConfigHome Home;
    std::unique_ptr<TMainForm> Form;
    quint16 Port = 0;
    QByteArray Token;

    bool Open(const QString &cameraHost) {
        Port = FreePort();
        if (!QDir().mkpath(Home.ConfigDir()) ||
            !WriteFile(Home.ConfigFile(), "[camera]\nhost=" + cameraHost.toUtf8() +
                                              "\n[controller]\nenabled=0\n[ui]\nlanguage=en\n"
                                              "[remote]\naccess=local\nport=" +
                                              QByteArray::number(Port) + '\n'))
            return false;
        Form = std::make_unique<TMainForm>(nullptr, [] { return false; });
        Form->show();
        if (!QTest::qWaitForWindowExposed(Form.get()))
            return false;
        // The keyring answers first; this process has none, so the token is this run's.
        return WaitUntil(
            [&] {
                const auto *api = Form->findChild<TRemoteApi *>();
                if (!api || !api->Control())
                    return false;
                Token = const_cast<TRemoteApi *>(api)->Token().Token();
                return true;
            },
            10000);
    }
};

// Until the camera has this many command requests, bounded.
bool WaitCommands(const TFakeCamera &camera, qsizetype count) {
    return WaitUntil(
        [&] {
            qsizetype commands = 0;
            for (const TFakeRequest &request : camera.requests())
                commands += request.target().startsWith(CommandPrefix.toUtf8());
            return commands >= count;
        },
        5000);
}

std::optional<TClock::time_point> LastCommandArrival(const TFakeCamera &camera) {
    std::optional<TClock::time_point> last;
    for (const TFakeRequest &request : camera.requests())
        if (request.target().startsWith(CommandPrefix.toUtf8()))
            last = request.arrival;
    return last;
}

bool Latency() {
    TFakeCamera camera;
    TWindow window;
    if (!window.Open(camera.host()))
        return false;
    TSocketClient client;
    if (!client.Connect(window.Port, window.Token))
        return false;
    auto *pad = window.Form->findChild<TPadButton *>(u"btnMoveLeft"_s);
    std::vector<double> padMs, remoteMs;
    qsizetype commands = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Alternating which goes first, so that a loaded moment falls on both.
        for (int turn = 0; turn < 2; ++turn) {
            const bool remote = (round + turn) % 2 == 0;
            TClock::time_point sent;
            if (remote) {
                sent = client.Send(R"({"command":"move","direction":"left","lease":5000})");
            } else {
                sent = TClock::now();
                QTest::mousePress(pad, Qt::LeftButton);
            }
            if (!WaitCommands(camera, ++commands))
                return false;
            (remote ? remoteMs : padMs).push_back(Ms(*LastCommandArrival(camera) - sent));
            if (remote)
                client.Send(R"({"command":"move","direction":"stop"})");
            else
                QTest::mouseRelease(pad, Qt::LeftButton);
            if (!WaitCommands(camera, ++commands))
                return false;
            QTest::qWait(20);
        }
    }
    const double pad50 = median(padMs), remote50 = median(remoteMs);
    print("press_to_request_pad_median", pad50, "ms");
    print("press_to_request_pad_p95", percentile(padMs, 0.95), "ms");
    print("press_to_request_websocket_median", remote50, "ms");
    print("press_to_request_websocket_p95", percentile(remoteMs, 0.95), "ms");
    print("press_to_request_websocket_over_pad", remote50 / pad50, "x");
    return true;
}

// The longest the GUI thread's loop went without turning, by a timer every millisecond.
class TLoopGaps {
public:
    TLoopGaps() {
        FClock.start();
        FLast = FClock.nsecsElapsed();
        FTick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTick, &QTimer::timeout, &FTick, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FWorst = std::max(FWorst, now - FLast);
            FLast = now;
        });
        FTick.start(1);
    }
    void Stop() { FTick.stop(); }
    qint64 Worst() const { return FWorst; }

private:
    QElapsedTimer FClock;
    QTimer FTick;
    qint64 FLast = 0;
    qint64 FWorst = 0;
};

bool Flood() {
    camsim::test::SimulatorProcess simulator(
        QStringLiteral(TELLVANE_CAMSIM_PATH),
        {u"--headless"_s, u"--no-stream"_s, u"--port"_s, u"0"_s});
    const quint16 simulatorPort = simulator.waitListening();
    if (simulatorPort == 0)
        return false;
    TWindow window;
    if (!window.Open(u"127.0.0.1:"_s + QString::number(simulatorPort)))
        return false;
    TSocketClient client;
    if (!client.Connect(window.Port, window.Token))
        return false;
    // The GUI thread's timer, every millisecond: the largest gap past it is
    // the longest the thread was kept from its loop. First as long with the
    // surface connected and silent: what the machine's scheduling alone costs.
    TLoopGaps idle;
    WaitUntil([] { return false; }, kFloodSeconds * 1000);
    const qint64 idleWorst = idle.Worst();
    idle.Stop();
    TLoopGaps gaps;
    const QByteArray kinds[] = {
        R"("command":"move","direction":"left","pan":6,"tilt":4,"lease":500)",
        R"("command":"move","direction":"right","pan":6,"tilt":4,"lease":500)",
        R"("command":"zoom","direction":"in","speed":3,"lease":500)",
        R"("command":"state")",
    };
    const int total = kFloodRate * kFloodSeconds;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        const auto start = TClock::now();
        for (int id = 1; id <= total; ++id) {
            std::this_thread::sleep_until(start + id * 1000us);
            client.Send("{\"id\":" + QByteArray::number(id) + ',' + kinds[id % 4] + '}');
        }
        done = true;
    });
    const bool sent = WaitUntil([&] { return done.load(); }, (kFloodSeconds + 20) * 1000);
    sender.join();
    client.Send(R"({"id":0,"command":"stop"})");
    const bool answeredAll = WaitUntil(
        [&] {
            const QList<QByteArray> received = client.Received();
            return std::count_if(received.begin(), received.end(),
                                 [](const QByteArray &m) { return m.contains("\"id\""); }) > total;
        },
        20000);
    gaps.Stop();
    const qint64 worst = gaps.Worst();
    int expected = 1;
    bool inOrder = true;
    int answered = 0;
    for (const QByteArray &message : client.Received()) {
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        if (!object.contains(u"id"_s))
            continue;
        const int id = object.value(u"id"_s).toInt();
        if (id == 0)
            continue;
        inOrder = inOrder && id == expected && object.value(u"status"_s).toInt() == 200;
        ++expected;
        ++answered;
    }
    print("flood_commands", answered, "answers");
    print("flood_in_order", inOrder && answered == total ? 1 : 0, "bool");
    print("flood_gui_thread_longest_gap", double(worst) / 1e6, "ms");
    print("silent_gui_thread_longest_gap", double(idleWorst) / 1e6, "ms");
    print("flood_simulator_requests",
          camsim::test::simState(simulatorPort).value(u"requests"_s).toDouble(), "requests");
    return sent && answeredAll && inOrder && answered == total;
}

bool Startup(const QString &display) {
    TStartupBench bench;
    if (!bench.Start(display))
        return false;
    const QByteArray common = "[controller]\nenabled=0\n[ui]\nlanguage=en\n";
    const quint16 port = FreePort();
    const auto medians = bench.Medians({TStartupContender{QStringLiteral(TELLVANE_PROGRAM), common},
                                        TStartupContender{QStringLiteral(TELLVANE_PROGRAM),
                                                          common + "[remote]\naccess=local\nport=" +
                                                              QByteArray::number(port) + '\n'}},
                                       5);
    if (!medians)
        return false;
    print("startup_api_off", (*medians)[0].StartupMs, "ms");
    print("startup_api_on", (*medians)[1].StartupMs, "ms");
    print("rss_api_off", (*medians)[0].RssMb, "MiB");
    print("rss_api_on", (*medians)[1].RssMb, "MiB");
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    bench::PrepareProcess();
    QApplication application(argc, argv);
    const bench::TBenchRun run(application, u"latency, flood or startup"_s);
    bool ok = true;
    if (run.Wanted(u"latency"_s))
        ok = Latency() && ok;
    if (run.Wanted(u"flood"_s))
        ok = Flood() && ok;
    if (run.Wanted(u"startup"_s))
        ok = Startup(run.Display()) && ok;
    return ok ? 0 : 1;
}
