#include "fakecamera.h"

#include "challenge.h"

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
// A client that sends more than this without ending its header section is dropped.
constexpr qsizetype kMaxHead = 64 * 1024;

[[noreturn]] void Fail(const char *what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in Loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A TCP socket bound to an ephemeral port of 127.0.0.1.
int BoundSocket(quint16 &port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

QString LoopbackHost(quint16 port) {
    return u"127.0.0.1:%1"_s.arg(port);
}

QByteArray ReasonOf(int code) {
    switch (code) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// A trickled answer goes out in slices of a hundredth of a second's bytes.
qint64 SliceBytes(qint64 rate) {
    return std::max<qint64>(rate / 100, 1);
}

QByteArray Reply(int code, const QByteArray &extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + ReasonOf(code) + "\r\n" + extraHeaders +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

constexpr QByteArrayView kOpaque = "5ccc069c403ebaf9f0171e9517f40e41";

bool IsSha256(TFakeLogin::TScheme scheme) {
    return scheme == TFakeLogin::DigestSha256 || scheme == TFakeLogin::DigestSha256Sess;
}

bool IsSession(TFakeLogin::TScheme scheme) {
    return scheme == TFakeLogin::DigestMd5Sess || scheme == TFakeLogin::DigestSha256Sess;
}

// The hex of the sum of the pieces joined by colons.
QByteArray Hex(TFakeLogin::TScheme scheme, std::initializer_list<QByteArrayView> pieces) {
    QCryptographicHash hash(IsSha256(scheme) ? QCryptographicHash::Sha256
                                             : QCryptographicHash::Md5);
    bool first = true;
    for (const QByteArrayView piece : pieces) {
        if (!std::exchange(first, false))
            hash.addData(":");
        hash.addData(piece);
    }
    return hash.resultView().toByteArray().toHex();
}

// H(A1) of the login, before any session's nonces: the same for every request.
QByteArray LoginA1(const TFakeLogin &login) {
    return Hex(login.Scheme, {login.User, login.Realm, login.Password});
}

// RFC 7616 section 3.4.1, written out anew so that the client's own sums
// are checked, not repeated.
QByteArray DigestResponse(const TFakeLogin &login, const QByteArray &loginA1,
                          const THttpChallenge &sent, QByteArrayView method) {
    const QByteArray nonce = sent.Param("nonce").value_or(QByteArray());
    const QByteArray cnonce = sent.Param("cnonce").value_or(QByteArray());
    const QByteArray a1 =
        IsSession(login.Scheme) ? Hex(login.Scheme, {loginA1, nonce, cnonce}) : loginA1;
    const QByteArray a2 = Hex(login.Scheme, {method, sent.Param("uri").value_or(QByteArray())});
    if (!login.Qop)
        return Hex(login.Scheme, {a1, nonce, a2});
    return Hex(login.Scheme, {a1, nonce, sent.Param("nc").value_or(QByteArray()), cnonce,
                              sent.Param("qop").value_or(QByteArray()), a2});
}
} // namespace

QByteArray TFakeLogin::Challenge(const QByteArray &nonce, bool stale) const {
    if (Scheme == Basic)
        return "Basic realm=\"" + Realm + "\", charset=\"UTF-8\"";
    static const char *const Names[] = {"", "MD5", "MD5-sess", "SHA-256", "SHA-256-sess"};
    QByteArray challenge = "Digest realm=\"" + Realm + '"';
    if (Qop)
        challenge += ", qop=\"auth,auth-int\"";
    if (Named)
        challenge += ", algorithm=" + QByteArray(Names[Scheme]);
    challenge += ", nonce=\"" + nonce + "\", opaque=\"" + kOpaque.toByteArray() + '"';
    if (stale)
        challenge += ", stale=TRUE";
    return challenge;
}

TFakeAnswer::TFakeAnswer()
    : FBytes(Reply(200, {})) {}

TFakeAnswer TFakeAnswer::status(int code) {
    return raw(Reply(code, {}));
}

TFakeAnswer TFakeAnswer::body(const QByteArray &bytes) {
    return raw("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
               QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
}

TFakeAnswer TFakeAnswer::redirect(int code, const QByteArray &location) {
    return raw(Reply(code, "Location: " + location + "\r\n"));
}

TFakeAnswer TFakeAnswer::raw(const QByteArray &bytes) {
    TFakeAnswer answer;
    answer.FBytes = bytes;
    return answer;
}

TFakeAnswer TFakeAnswer::close() {
    TFakeAnswer answer;
    answer.FKind = Kind::Close;
    return answer;
}

TFakeAnswer TFakeAnswer::reset() {
    TFakeAnswer answer;
    answer.FKind = Kind::Reset;
    return answer;
}

TFakeAnswer TFakeAnswer::silent() {
    TFakeAnswer answer;
    answer.FKind = Kind::Silent;
    return answer;
}

TFakeAnswer TFakeAnswer::endless(const QByteArray &head, const QByteArray &repeat) {
    TFakeAnswer answer = raw(head);
    answer.FRepeat = repeat;
    return answer;
}

TFakeAnswer TFakeAnswer::after(std::chrono::milliseconds delay) const {
    TFakeAnswer answer = *this;
    answer.FDelay = delay;
    return answer;
}

TFakeAnswer TFakeAnswer::trickled(qint64 bytesPerSecond) const {
    TFakeAnswer answer = *this;
    answer.FRate = bytesPerSecond;
    return answer;
}

QByteArray TFakeRequest::target() const {
    const QList<QByteArray> words = line.split(' ');
    return words.size() > 1 ? words[1] : QByteArray();
}

QByteArray TFakeRequest::header(QByteArrayView name) const {
    for (const QByteArray &header : headers) {
        const qsizetype colon = header.indexOf(':');
        if (colon > 0 &&
            QByteArrayView(header).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return header.sliced(colon + 1).trimmed();
    }
    return {};
}

struct TFakeCamera::TConnection {
    explicit TConnection(int socket)
        : fd(socket) {}
    ~TConnection() { ::close(fd); }
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    const int fd;
    QByteArray head;
    std::optional<TFakeAnswer> answer; // set once the request is complete
    TClock::time_point due;
    bool sending = false;
    TClock::time_point started; // of the sending
    qsizetype sent = 0;
    bool finished = false;

    // When a trickled answer may send more: once what went is what its rate allows.
    TClock::time_point nextSlice() const {
        const qint64 rate = answer ? answer->FRate : 0;
        if (!rate)
            return TClock::time_point::min();
        return started + std::chrono::microseconds(qint64(sent) * 1000000 / rate);
    }
};

TFakeCamera::TFakeCamera() {
    FListener = BoundSocket(FPort);
    if (listen(FListener, SOMAXCONN) != 0)
        Fail("listen");
    FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FWake < 0)
        Fail("eventfd");
    FThread = std::thread(&TFakeCamera::serve, this);
}

TFakeCamera::~TFakeCamera() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
    FThread.join();
    ::close(FWake);
    ::close(FListener);
}

quint16 TFakeCamera::port() const {
    return FPort;
}

QString TFakeCamera::host() const {
    return LoopbackHost(FPort);
}

QString TFakeCamera::url(const QString &path) const {
    return u"http://"_s + host() + path;
}

TFakeAnswer TFakeAnswer::unshared() const {
    TFakeAnswer copy = *this;
    copy.FBytes = QByteArray(FBytes.constData(), FBytes.size());
    copy.FRepeat = QByteArray(FRepeat.constData(), FRepeat.size());
    return copy;
}

void TFakeCamera::setDefaultAnswer(const TFakeAnswer &answer) {
    const TFakeAnswer own = answer.unshared();
    std::lock_guard lock(FLock);
    FDefault = own;
}

void TFakeCamera::queueAnswer(const TFakeAnswer &answer) {
    TFakeAnswer own = answer.unshared();
    std::lock_guard lock(FLock);
    FQueued.push_back(std::move(own));
}

QList<TFakeRequest> TFakeCamera::requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

int TFakeCamera::loginFailures() const {
    std::lock_guard lock(FLock);
    return FLoginFailures;
}

bool TFakeCamera::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FLock);
    return FArrived.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
}

void TFakeCamera::routeAnswer(const QByteArray &target, const TFakeAnswer &answer) {
    TFakeAnswer own = answer.unshared();
    std::lock_guard lock(FLock);
    FRoutes.append({QByteArray(target.constData(), target.size()), std::move(own)});
}

void TFakeCamera::requireLogin(const TFakeLogin &login) {
    std::lock_guard lock(FLock);
    FLogin = login;
    FLoginA1 = LoginA1(login);
    FNonce = "nonce-" + QByteArray::number(++FNonces) + "-" + QByteArray::number(FPort);
    FLastCount = 0;
    FCounts.clear();
}

void TFakeCamera::changeLogin(const TFakeLogin &login) {
    std::lock_guard lock(FLock);
    FLogin = login;
    FLoginA1 = LoginA1(login);
}

void TFakeCamera::expireNonce() {
    std::lock_guard lock(FLock);
    FStaleNonce = FNonce;
    FNonce = "nonce-" + QByteArray::number(++FNonces) + "-" + QByteArray::number(FPort);
    FLastCount = 0;
    FCounts.clear();
}

std::optional<TFakeAnswer> TFakeCamera::refusal(const TFakeRequest &request) {
    if (!FLogin)
        return std::nullopt;
    const TFakeLogin &login = *FLogin;
    const QByteArray given = request.header("Authorization");
    bool stale = false;
    if (login.Scheme == TFakeLogin::Basic) {
        if (given == "Basic " + QByteArray(login.User + ':' + login.Password).toBase64())
            return std::nullopt;
    } else if (const auto parsed = ParseChallenges(given);
               std::holds_alternative<QList<THttpChallenge>>(parsed) &&
               std::get<QList<THttpChallenge>>(parsed).size() == 1) {
        const THttpChallenge sent = std::get<QList<THttpChallenge>>(parsed).first();
        const QByteArray nonce = sent.Param("nonce").value_or(QByteArray());
        bool countOk = true;
        quint32 count = 0;
        if (login.Qop) {
            const QByteArray nc = sent.Param("nc").value_or(QByteArray());
            count = nc.toUInt(&countOk, 16);
            countOk = countOk && nc.size() == 8 && sent.Param("qop") == "auth" &&
                      !sent.Param("cnonce").value_or(QByteArray()).isEmpty() &&
                      (nonce != FNonce ||
                       (login.CountsInOrder ? count > FLastCount : !FCounts.contains(count)));
        }
        const bool right = sent.Scheme == "digest" && sent.Param("username") == login.User &&
                           sent.Param("realm") == login.Realm &&
                           sent.Param("uri") == request.target() &&
                           sent.Param("opaque") == kOpaque && countOk &&
                           sent.Param("response") == DigestResponse(login, FLoginA1, sent, "GET");
        if (right && nonce == FNonce) {
            FLastCount = std::max(FLastCount, count);
            FCounts.append(count);
            return std::nullopt;
        }
        stale = right && !FStaleNonce.isEmpty() && nonce == FStaleNonce;
    }
    QByteArrayList challenges{login.Challenge(FNonce, stale)};
    challenges += login.Others;
    QByteArray fields;
    if (login.OneLine) {
        fields = "WWW-Authenticate: " + challenges.join(", ") + "\r\n";
    } else {
        for (const QByteArray &challenge : std::as_const(challenges))
            fields += "WWW-Authenticate: " + challenge + "\r\n";
    }
    return TFakeAnswer::raw(Reply(401, fields));
}

TFakeAnswer TFakeCamera::nextAnswer(const QByteArray &target) {
    for (const auto &[routed, answer] : std::as_const(FRoutes)) {
        if (routed == target)
            return answer.unshared();
    }
    if (FQueued.empty())
        return FDefault.unshared();
    TFakeAnswer answer = FQueued.front();
    FQueued.pop_front();
    return answer;
}

void TFakeCamera::serve() {
    std::vector<std::unique_ptr<TConnection>> connections;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{FWake, POLLIN, 0}, {FListener, POLLIN, 0}});
        int timeout = -1;
        const TClock::time_point now = TClock::now();
        for (const auto &connection : connections) {
            short events = POLLIN; // also tells when the client has gone
            if (connection->sending && now < connection->nextSlice()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(connection->nextSlice() - now);
                timeout = timeout < 0 ? int(left.count()) : std::min(timeout, int(left.count()));
            } else if (connection->sending)
                events |= POLLOUT;
            else if (connection->answer && connection->answer->FKind != TFakeAnswer::Kind::Silent) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(connection->due - now);
                const int ms = int(std::max(left, 0ms).count());
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            fds.push_back({connection->fd, events, 0});
        }
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        {
            std::lock_guard lock(FLock);
            if (FStopping)
                break;
        }
        if (fds[1].revents & POLLIN) {
            for (int fd;
                 (fd = accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                connections.push_back(std::make_unique<TConnection>(fd));
        }
        // Connections accepted just now have no pollfd yet: they wait for the next round.
        const size_t polled = fds.size() - 2;
        for (size_t i = 0; i < connections.size(); ++i) {
            TConnection &connection = *connections[i];
            const short revents = i < polled ? fds[i + 2].revents : 0;
            bool &done = connection.finished;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16 * 1024];
                const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
                if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
                    done = true;
                } else if (got > 0 && !connection.answer) {
                    connection.head.append(buffer, got);
                    const qsizetype end = connection.head.indexOf("\r\n\r\n");
                    if (end >= 0) {
                        QList<QByteArray> lines = connection.head.first(end).split('\n');
                        for (QByteArray &line : lines)
                            line.chop(line.endsWith('\r') ? 1 : 0);
                        TFakeRequest request;
                        request.line = lines.takeFirst();
                        request.headers = lines;
                        request.arrival = TClock::now();
                        {
                            std::lock_guard lock(FLock);
                            FRequests.append(request);
                            connection.answer = refusal(request);
                            if (connection.answer)
                                ++FLoginFailures;
                            else
                                connection.answer = nextAnswer(request.target());
                        }
                        FArrived.notify_all();
                        connection.due = request.arrival + connection.answer->FDelay;
                    } else if (connection.head.size() > kMaxHead) {
                        done = true;
                    }
                }
            }
            if (!done && connection.answer && !connection.sending &&
                connection.due <= TClock::now()) {
                switch (connection.answer->FKind) {
                case TFakeAnswer::Kind::Bytes:
                    connection.sending = true;
                    connection.started = TClock::now();
                    break;
                case TFakeAnswer::Kind::Reset: {
                    const linger abort{1, 0};
                    setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                    done = true;
                    break;
                }
                case TFakeAnswer::Kind::Close:
                    done = true;
                    break;
                case TFakeAnswer::Kind::Silent:
                    break;
                }
            }
            if (!done && connection.sending && connection.nextSlice() <= TClock::now()) {
                const QByteArray &bytes = connection.answer->FBytes;
                const qint64 rate = connection.answer->FRate;
                qsizetype count = bytes.size() - connection.sent;
                if (rate) {
                    const qint64 allowed =
                        SliceBytes(rate) +
                        rate *
                            std::chrono::duration_cast<std::chrono::microseconds>(
                                TClock::now() - connection.started)
                                .count() /
                            1000000;
                    count =
                        std::min<qsizetype>(count, std::max<qint64>(allowed - connection.sent, 1));
                }
                const ssize_t put = send(connection.fd, bytes.constData() + connection.sent,
                                         size_t(count), MSG_NOSIGNAL);
                if (put > 0)
                    connection.sent += put;
                else if (!(put < 0 && (errno == EAGAIN || errno == EINTR)))
                    done = true;
                if (connection.sent == bytes.size() && !connection.answer->FRepeat.isEmpty()) {
                    connection.answer->FBytes = connection.answer->FRepeat;
                    connection.sent = 0;
                } else if (connection.sent == bytes.size()) {
                    done = true;
                }
            }
        }
        std::erase_if(connections, [](const auto &connection) { return connection->finished; });
    }
}

TRefusedPort::TRefusedPort() {
    FSocket = BoundSocket(FPort);
}

TRefusedPort::~TRefusedPort() {
    ::close(FSocket);
}

quint16 TRefusedPort::port() const {
    return FPort;
}

QString TRefusedPort::host() const {
    return LoopbackHost(FPort);
}

TFullBacklog::TFullBacklog() {
    FListener = BoundSocket(FPort);
    if (listen(FListener, 0) != 0)
        Fail("listen");
    // Connect until one attempt stays unanswered: from then on the kernel
    // drops every further connection request to this port.
    const sockaddr_in address = Loopback(FPort);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            Fail("socket");
        FFillers.append(fd);
        if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            continue;
        if (errno != EINPROGRESS)
            Fail("connect");
        pollfd wait{fd, POLLOUT, 0};
        if (poll(&wait, 1, 100) == 0)
            return;
    }
    errno = EAGAIN;
    Fail("filling the backlog");
}

TFullBacklog::~TFullBacklog() {
    for (const int fd : std::as_const(FFillers))
        ::close(fd);
    ::close(FListener);
}

quint16 TFullBacklog::port() const {
    return FPort;
}

QString TFullBacklog::host() const {
    return LoopbackHost(FPort);
}
