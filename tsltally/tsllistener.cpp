#include "tsllistener.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using TClock = std::chrono::steady_clock;

QList<TBindAddress> BindAddresses(const QHostAddress &address) {
    // QHostAddress::Any is both families; the other anys and every address are their own.
    if (address == QHostAddress(QHostAddress::Any))
        return {{QHostAddress(QHostAddress::AnyIPv6), true},
                {QHostAddress(QHostAddress::AnyIPv4), false}};
    return {{address, false}};
}

namespace {

// A stuffed packet is at most twice its size, with its start.
constexpr qsizetype MaxDatagramSize = 2 * TslMaxPacketSize + 2;
// Per turn of the loop, so that one busy socket does not starve the others.
constexpr int DatagramsPerTurn = 256;
constexpr int TcpReadsPerTurn = 16;

class TFd {
public:
    explicit TFd(int fd = -1)
        : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd &&other) noexcept
        : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    void Reset() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A socket of type bound to address and port; its port in port.
TFd Bind(const QHostAddress &address, quint16 &port, int type, QString &failure) {
    TFd fd;
    sockaddr_storage storage{};
    socklen_t size = 0;
    bool dualStack = false;
    for (const TBindAddress &choice : BindAddresses(address)) {
        storage = {};
        if (choice.Address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = choice.Address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            size = sizeof *in6;
        } else {
            auto *in = reinterpret_cast<sockaddr_in *>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            in->sin_addr.s_addr = htonl(choice.Address.toIPv4Address());
            size = sizeof *in;
        }
        dualStack = choice.DualStack;
        fd = TFd(socket(storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd)
            break;
    }
    const char *what = type == SOCK_DGRAM ? "UDP" : "TCP";
    if (!fd) {
        failure = u"%1: %2"_s.arg(QLatin1StringView(what), SystemReason(errno));
        return TFd();
    }
    const int on = 1, off = 0;
    if (dualStack)
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // A listener opened again soon after does not wait for the old connections to time out.
    if (type == SOCK_STREAM)
        setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd.Get(), reinterpret_cast<sockaddr *>(&storage), size) != 0 ||
        (type == SOCK_STREAM && listen(fd.Get(), 16) != 0)) {
        failure =
            u"%1 port %2: %3"_s.arg(QLatin1StringView(what)).arg(port).arg(SystemReason(errno));
        return TFd();
    }
    sockaddr_storage bound{};
    socklen_t boundSize = sizeof bound;
    getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&bound), &boundSize);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    return fd;
}

} // namespace

struct TTslListener::TState {
    struct TSender {
        TFd Fd;
        TTslStreamDecoder Decoder;
        TClock::time_point Heard;
    };

    TFd Wake;
    TFd Udp;
    TFd Tcp;
    std::vector<TSender> Senders;
    QMap<int, TTally> Tallies;
    QMap<int, TTally> Posted;
    TClock::time_point LastPost;
    QByteArray Buffer = QByteArray(MaxDatagramSize + 1, Qt::Uninitialized);
};

TTslListener::TTslListener(TTslListenerSetup setup, TDeliver deliver)
    : FSetup(std::move(setup))
    , FState(std::make_unique<TState>())
    , FMailbox(TMailboxKind::LatestOnly, QThread::currentThread(), std::move(deliver)) {
    FState->Wake = TFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!FState->Wake) {
        FFailure = SystemReason(errno);
        return;
    }
    if (FSetup.Transport != TTslTransport::Tcp) {
        FUdpPort = FSetup.Port;
        FState->Udp = Bind(FSetup.Address, FUdpPort, SOCK_DGRAM, FFailure);
        if (!FState->Udp)
            FUdpPort = 0;
    }
    if (FSetup.Transport != TTslTransport::Udp) {
        FTcpPort = FSetup.Port;
        QString failure;
        FState->Tcp = Bind(FSetup.Address, FTcpPort, SOCK_STREAM, failure);
        if (!FState->Tcp) {
            FTcpPort = 0;
            FFailure = FFailure.isEmpty() ? failure : FFailure + u"; "_s + failure;
        }
    }
    if (FState->Udp || FState->Tcp)
        FThread.Start([this] { Run(); });
}

TTslListener::~TTslListener() {
    FThread.Stop();
    const std::uint64_t one = 1;
    if (FState->Wake) {
        [[maybe_unused]] const ssize_t written = write(FState->Wake.Get(), &one, sizeof one);
    }
    FThread.Join();
}

void TTslListener::Run() {
    TState &state = *FState;
    const auto take = [&](QByteArrayView bytes) {
        const TTslParsed parsed = ParseTslPacket(bytes);
        if (parsed.Fault == TTslFault::None)
            ApplyTslPacket(parsed.Packet, FSetup.Cameras, FSetup.Program, state.Tallies);
    };
    std::vector<pollfd> fds;
    while (!FThread.Stopping()) {
        // Hand over what changed, unless the last hand-over is too recent: then once it is not.
        int timeout = -1;
        if (state.Tallies != state.Posted) {
            const TClock::time_point due = state.LastPost + PostInterval;
            const TClock::time_point now = TClock::now();
            if (now >= due) {
                state.Posted = state.Tallies;
                state.LastPost = now;
                FMailbox.Post(state.Posted);
            } else {
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
            }
        }

        fds.assign({{state.Wake.Get(), POLLIN, 0},
                    {state.Udp.Get(), POLLIN, 0},
                    {state.Tcp.Get(), POLLIN, 0}});
        for (const TState::TSender &sender : state.Senders)
            fds.push_back({sender.Fd.Get(), POLLIN, 0});
        // A closed socket's -1 is passed over by poll.
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(state.Wake.Get(), &count, sizeof count);
        }
        if (fds[1].revents) {
            for (int i = 0; i < DatagramsPerTurn; ++i) {
                // MSG_TRUNC: the datagram's own size, however large; one too large is refused
                // unread.
                const ssize_t size = recv(state.Udp.Get(), state.Buffer.data(), state.Buffer.size(),
                                          MSG_DONTWAIT | MSG_TRUNC);
                if (size < 0)
                    break;
                if (size > MaxDatagramSize)
                    continue;
                for (const QByteArray &packet :
                     TslDatagramPackets(QByteArrayView(state.Buffer.constData(), size)))
                    take(packet);
            }
        }
        const TClock::time_point now = TClock::now();
        // Senders first, before the list changes under their pollfds.
        for (std::size_t i = 0; i < state.Senders.size(); ++i) {
            if (!fds[3 + i].revents)
                continue;
            TState::TSender &sender = state.Senders[i];
            for (int reads = 0; reads < TcpReadsPerTurn; ++reads) {
                const ssize_t size =
                    recv(sender.Fd.Get(), state.Buffer.data(), state.Buffer.size(), MSG_DONTWAIT);
                if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR)) {
                    sender.Fd.Reset();
                    break;
                }
                if (size < 0)
                    break;
                sender.Heard = now;
                for (const QByteArray &packet :
                     sender.Decoder.Feed(QByteArrayView(state.Buffer.constData(), size)))
                    take(packet);
            }
        }
        std::erase_if(state.Senders, [](const TState::TSender &sender) { return !sender.Fd; });
        if (fds[2].revents) {
            TFd accepted(accept4(state.Tcp.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (accepted) {
                if (state.Senders.size() >= std::size_t(MaxTcpSenders))
                    state.Senders.erase(std::min_element(
                        state.Senders.begin(), state.Senders.end(),
                        [](const auto &a, const auto &b) { return a.Heard < b.Heard; }));
                state.Senders.push_back({std::move(accepted), {}, now});
            }
        }
    }
}
