#include "httpclient.h"

#include "cameralogin.h"
#include "credentials.h"
#include "cutoff.h"
#include "errorline.h"
#include "httpreplyparser.h"
#include "httpurl.h"
#include "tlslibrary.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
constexpr auto kConnectTimeout = 3000ms;
// A command, all its redirects included, ends this long after its first
// connection: a camera that accepts and then never answers, or answers
// without end, must not hold up later commands.
constexpr auto kCommandTimeout = 5000ms;
constexpr int kMaxRedirects = 16;
struct TFailure {
    TFailure(THttpFailure failure, int error = 0, QString words = {})
        : what(failure)
        , osErrno(error)
        , detail(std::move(words)) {}
    THttpFailure what;
    int osErrno;
    QString detail;
};

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsTrue(const std::optional<QByteArray> &value) {
    return value && value->compare("true", Qt::CaseInsensitive) == 0;
}

// Where credentials may go: the scheme, host and port of a URL.
QByteArray Origin(const THttpUrl &url) {
    return url.scheme + "://" + url.HostPort();
}

QString UnsupportedLoginMessage(TUnanswered why) {
    if (why == TUnanswered::BasicInTheClear)
        return u"Camera asks for an unsupported login: "
               u"Basic without TLS, although it offered Digest"_s;
    return u"Camera asks for an unsupported login: Digest of an algorithm or qop not supported"_s;
}

// A fresh client nonce for each request, from the system's generator.
QByteArray ClientNonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

// The earlier of a deadline and a cut-off that may still be set.
TClock::time_point Limit(TClock::time_point deadline, const TCutOff *cutOff) {
    if (cutOff) {
        if (const std::optional<TClock::time_point> at = cutOff->At())
            return std::min(deadline, *at);
    }
    return deadline;
}

// Waits until fd is ready for events: what poll saw (POLLERR when poll
// itself failed), or 0 once the deadline or the cut-off has passed. A cut-off
// set meanwhile wakes the wait.
short WaitFor(int fd, short events, TClock::time_point deadline, const TCutOff *cutOff) {
    for (;;) {
        const bool cutOffKnown = !cutOff || cutOff->At();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(Limit(deadline, cutOff) - TClock::now());
        if (left <= 0ms)
            return 0;
        pollfd fds[2] = {{fd, events, 0}, {cutOff ? cutOff->WakeFd() : -1, POLLIN, 0}};
        const int ready = poll(fds, cutOffKnown ? 1 : 2, int(left.count()));
        if (ready < 0 && errno != EINTR)
            return POLLERR; // let the next call report it
        if (fds[0].revents)
            return fds[0].revents;
    }
}

class TFd {
public:
    explicit TFd(int fd = -1)
        : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(TFd &&other) noexcept
        : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept {
        std::swap(FFd, other.FFd);
        return *this;
    }
    int Get() const { return FFd; }

private:
    int FFd;
};

struct TAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// An address written as one is used as it is: no lookup.
std::optional<TAddress> NumericAddress(const THttpUrl &url, in_port_t port) {
    TAddress address;
    if (url.host.startsWith('[')) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        if (inet_pton(AF_INET6, url.host.sliced(1, url.host.size() - 2).constData(),
                      &v6.sin6_addr) != 1)
            return std::nullopt;
        // A link-local address needs its interface, by name or number.
        if (!url.zone.isEmpty()) {
            bool number = false;
            const uint index = url.zone.toUInt(&number);
            v6.sin6_scope_id = number ? index : if_nametoindex(url.zone.constData());
        }
        std::memcpy(&address.storage, &v6, sizeof v6);
        address.length = sizeof v6;
        return address;
    }
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (inet_pton(AF_INET, url.host.constData(), &v4.sin_addr) != 1)
        return std::nullopt;
    std::memcpy(&address.storage, &v4, sizeof v4);
    address.length = sizeof v4;
    return address;
}

} // namespace

// A name lookup's result, shared with the thread that makes it: a lookup
// that hangs is left behind, and the client's next command waits for it
// rather than start another beside it.
struct THttpClient::TLookup {
    QByteArray name;
    in_port_t port = 0;
    std::mutex lock;
    bool done = false;
    std::vector<TAddress> addresses;
    const TFd wake{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)}; // readable once done
};

namespace {
using TLookup = THttpClient::TLookup;

std::shared_ptr<TLookup> StartLookup(const QByteArray &name, in_port_t port) {
    auto lookup = std::make_shared<TLookup>();
    lookup->name = name;
    lookup->port = port;
    if (lookup->wake.Get() < 0)
        return {};
    try {
        std::thread([lookup, name, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            std::vector<TAddress> addresses;
            if (getaddrinfo(name.constData(), nullptr, &hints, &found) == 0) {
                for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
                    TAddress address;
                    if (entry->ai_addrlen > sizeof address.storage)
                        continue;
                    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
                    address.length = entry->ai_addrlen;
                    if (entry->ai_family == AF_INET)
                        reinterpret_cast<sockaddr_in *>(&address.storage)->sin_port = htons(port);
                    else if (entry->ai_family == AF_INET6)
                        reinterpret_cast<sockaddr_in6 *>(&address.storage)->sin6_port = htons(port);
                    else
                        continue;
                    addresses.push_back(address);
                }
                freeaddrinfo(found);
            }
            {
                std::lock_guard locked(lookup->lock);
                lookup->addresses = std::move(addresses);
                lookup->done = true;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(lookup->wake.Get(), &one, sizeof one);
        }).detach();
    } catch (const std::system_error &) {
        return {};
    }
    return lookup;
}

// The addresses of the URL's host, found within limit. pending: the lookup
// that an earlier command left under way, if any; at most one is.
std::variant<std::vector<TAddress>, TFailure> Addresses(const THttpUrl &url, in_port_t port,
                                                        TClock::time_point limit,
                                                        const TCutOff *cutOff,
                                                        std::shared_ptr<TLookup> &pending) {
    if (const std::optional<TAddress> numeric = NumericAddress(url, port))
        return std::vector{*numeric};
    // One for another name must end first; one for this name is taken over.
    if (pending && (pending->name != url.host || pending->port != port)) {
        if (!WaitFor(pending->wake.Get(), POLLIN, limit, cutOff))
            return TFailure{THttpFailure::TimedOut};
        pending.reset();
    }
    if (!pending)
        pending = StartLookup(url.host, port);
    if (!pending)
        return TFailure{THttpFailure::Resolve};
    if (!WaitFor(pending->wake.Get(), POLLIN, limit, cutOff))
        return TFailure{THttpFailure::TimedOut};
    const std::shared_ptr<TLookup> lookup = std::exchange(pending, {});
    std::lock_guard locked(lookup->lock);
    if (!lookup->done || lookup->addresses.empty())
        return TFailure{THttpFailure::Resolve};
    return std::move(lookup->addresses);
}

// Each address in turn, each with its share of the time left; one that
// does not answer in its share counts as failed. early goes out as soon as
// the connection takes it; sent says how much of it did.
std::variant<TFd, TFailure> ConnectTo(const std::vector<TAddress> &addresses,
                                      TClock::time_point limit, const TCutOff *cutOff,
                                      QByteArrayView early, qsizetype &sent) {
    int lastError = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const TClock::time_point now = TClock::now();
        if (now >= Limit(limit, cutOff))
            return TFailure{THttpFailure::TimedOut};
        const TClock::time_point share = now + (limit - now) / long(addresses.size() - i);
        const TAddress &address = addresses[i];
        TFd fd(socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) {
            lastError = errno;
            continue;
        }
        if (connect(fd.Get(), reinterpret_cast<const sockaddr *>(&address.storage),
                    address.length) == 0)
            return fd;
        if (errno != EINPROGRESS && errno != EINTR) {
            lastError = errno;
            continue;
        }
        // On loopback and near cameras the connection is up at once: sending
        // right away saves waiting to be told so.
        if (!early.isEmpty()) {
            const ssize_t went = send(fd.Get(), early.data(), size_t(early.size()), MSG_NOSIGNAL);
            if (went >= 0) {
                sent = went;
                return fd;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                lastError = errno;
                continue;
            }
        }
        const short ready = WaitFor(fd.Get(), POLLOUT, share, cutOff);
        if (!ready) {
            if (TClock::now() >= Limit(limit, cutOff))
                return TFailure{THttpFailure::TimedOut};
            lastError = ETIMEDOUT;
            continue;
        }
        // Writable alone is connected; the reason of a failure is asked for.
        int error = 0;
        socklen_t length = sizeof error;
        if ((ready & (POLLERR | POLLHUP)) &&
            getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0)
            return fd;
        lastError = error;
    }
    return TFailure{THttpFailure::Connect, lastError};
}

// OpenSSL writes to the socket without MSG_NOSIGNAL: a peer gone would raise
// SIGPIPE and end the process. Held around each TLS call, this keeps the
// signal blocked and takes back one that the call raised.
class TNoSigPipe {
public:
    TNoSigPipe() {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        FWasPending = Pending();
        pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    }
    ~TNoSigPipe() {
        if (!FWasPending && Pending()) {
            const timespec now{};
            sigtimedwait(&FPipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TNoSigPipe(const TNoSigPipe &) = delete;
    TNoSigPipe &operator=(const TNoSigPipe &) = delete;

private:
    static bool Pending() {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    sigset_t FPipe;
    sigset_t FOld;
    bool FWasPending = false;
};

// One connection, plain or with TLS, read and written until a deadline.
class TConnection {
public:
    TConnection(TFd fd, const TCutOff *cutOff)
        : FFd(std::move(fd))
        , FCutOff(cutOff) {}
    ~TConnection() {
        if (FSsl)
            FTls->Free(FSsl);
    }
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    void SetDeadline(TClock::time_point deadline) { FDeadline = deadline; }

    // The handshake, the certificate checked against the URL's host.
    std::optional<TFailure> StartTls(const TTlsLibrary *tls, SSL_CTX *context,
                                     const THttpUrl &url) {
        FTls = tls;
        FSsl = tls->New(context);
        if (!FSsl || tls->SetFd(FSsl, FFd.Get()) != 1)
            return TFailure{THttpFailure::Connect, 0, u"SSL: could not create a context"_s};
        const bool ipv6 = url.host.startsWith('[');
        const QByteArray host = ipv6 ? url.host.sliced(1, url.host.size() - 2) : url.host;
        in_addr v4{};
        if (ipv6 || inet_pton(AF_INET, host.constData(), &v4) == 1) {
            tls->ParamSet1IpAsc(tls->Get0Param(FSsl), host.constData());
        } else {
            // The name for the server to pick its certificate by, and to check it against.
            tls->Ctrl(FSsl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char *>(host.constData()));
            tls->Set1Host(FSsl, host.constData());
        }
        for (;;) {
            if (Expired())
                return TFailure{THttpFailure::TimedOut};
            int result = 0;
            int osErrno = 0;
            {
                const TNoSigPipe quiet;
                tls->ErrClearError();
                result = tls->Connect(FSsl);
                osErrno = errno;
            }
            if (result == 1)
                return std::nullopt;
            const int error = tls->GetError(FSsl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (!WaitFor(FFd.Get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FDeadline,
                             FCutOff))
                    return TFailure{THttpFailure::TimedOut};
                continue;
            }
            // In curl's words.
            QString detail;
            if (const long verified = tls->GetVerifyResult(FSsl); verified != X509_V_OK) {
                detail = u"SSL certificate problem: "_s +
                         QString::fromUtf8(tls->VerifyCertErrorString(verified));
            } else if (const unsigned long queued = tls->ErrGetError()) {
                char text[256];
                tls->ErrErrorStringN(queued, text, sizeof text);
                detail = QString::fromUtf8(text);
            } else {
                detail = u"OpenSSL SSL_connect: %1 in connection to %2 "_s.arg(
                    error == SSL_ERROR_SYSCALL && osErrno
                        ? QString::fromStdString(std::system_category().message(osErrno))
                        : u"SSL_ERROR_SYSCALL"_s,
                    QString::fromUtf8(url.HostPort()));
            }
            return TFailure{THttpFailure::Connect, 0, detail};
        }
    }

    std::optional<TFailure> Send(QByteArrayView data) {
        while (!data.isEmpty()) {
            if (Expired())
                return TFailure{THttpFailure::TimedOut};
            short wait = 0;
            const ssize_t sent = Transmit(data, wait);
            if (sent > 0) {
                data = data.sliced(sent);
            } else if (!wait) {
                return TFailure{THttpFailure::Broken};
            } else if (!WaitFor(FFd.Get(), wait, FDeadline, FCutOff)) {
                return TFailure{THttpFailure::TimedOut};
            }
        }
        // The reply cannot be there yet: wait before the first read, not
        // after one that would block. (TLS may hold bytes of its own.)
        FAwaitReply = !FSsl;
        return std::nullopt;
    }

    // The parser fed up to its next event: what is buffered first, then what
    // comes; the peer's end is told it as such. Nothing is waited for that
    // the reply does not need.
    std::variant<THttpReplyParser::TStep, TFailure> Next(THttpReplyParser &parser) {
        for (;;) {
            if (FClosed)
                return parser.Finish();
            const THttpReplyParser::TStep step =
                parser.Feed(QByteArrayView(FBuffer + FBegin, qsizetype(FEnd - FBegin)));
            FBegin += size_t(step.Taken);
            if (step.Event != THttpReplyParser::TEvent::More)
                return step;
            std::optional<TFailure> failure = Fill();
            if (failure && failure->what != THttpFailure::Closed)
                return *failure;
            FClosed = failure.has_value();
        }
    }

private:
    // Checked before every read too, not only when one would block: a
    // camera that sends without end is bounded as well.
    bool Expired() const { return TClock::now() >= Limit(FDeadline, FCutOff); }

    // One write without waiting: the bytes written, or 0 with the events to
    // wait for (none when the connection failed).
    ssize_t Transmit(QByteArrayView data, short &wait) {
        if (FSsl) {
            const TNoSigPipe quiet;
            FTls->ErrClearError();
            const int sent =
                FTls->Write(FSsl, data.data(), int(std::min<qsizetype>(data.size(), 1 << 20)));
            return sent > 0 ? sent : Retry(sent, wait);
        }
        const ssize_t sent = send(FFd.Get(), data.data(), size_t(data.size()), MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        wait = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? POLLOUT : 0;
        return 0;
    }

    // One read without waiting, as Transmit; closed says the peer has ended.
    ssize_t Receive(short &wait, bool &closed) {
        if (FSsl) {
            const TNoSigPipe quiet;
            FTls->ErrClearError();
            const int got = FTls->Read(FSsl, FBuffer, int(sizeof FBuffer));
            if (got > 0)
                return got;
            closed = FTls->GetError(FSsl, got) == SSL_ERROR_ZERO_RETURN;
            return closed ? 0 : Retry(got, wait);
        }
        const ssize_t got = recv(FFd.Get(), FBuffer, sizeof FBuffer, 0);
        if (got > 0)
            return got;
        closed = got == 0;
        wait = !closed && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? POLLIN : 0;
        return 0;
    }

    ssize_t Retry(int result, short &wait) const {
        const int error = FTls->GetError(FSsl, result);
        wait = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        return 0;
    }

    std::optional<TFailure> Fill() {
        FBegin = FEnd = 0;
        if (std::exchange(FAwaitReply, false) && !WaitFor(FFd.Get(), POLLIN, FDeadline, FCutOff))
            return TFailure{THttpFailure::TimedOut};
        for (;;) {
            if (Expired())
                return TFailure{THttpFailure::TimedOut};
            short wait = 0;
            bool closed = false;
            const ssize_t got = Receive(wait, closed);
            if (got > 0) {
                FEnd = size_t(got);
                return std::nullopt;
            }
            if (closed)
                return TFailure{THttpFailure::Closed};
            if (!wait)
                return TFailure{THttpFailure::Broken};
            if (!WaitFor(FFd.Get(), wait, FDeadline, FCutOff))
                return TFailure{THttpFailure::TimedOut};
        }
    }

    const TFd FFd;
    const TCutOff *const FCutOff;
    TClock::time_point FDeadline = TClock::time_point::max();
    const TTlsLibrary *FTls = nullptr;
    SSL *FSsl = nullptr;
    bool FAwaitReply = false;
    bool FClosed = false;
    char FBuffer[16 * 1024];
    size_t FBegin = 0;
    size_t FEnd = 0;
};

} // namespace

QString HttpFailureMessage(THttpStep step, THttpFailure failure, const QString &host,
                           const QString &hostPort, int osErrno, const QString &detail) {
    if (step != THttpStep::Connect && failure == THttpFailure::TimedOut)
        return u"Response from %1 timed out."_s.arg(hostPort);
    switch (step) {
    case THttpStep::Send:
        return u"Error writing data to socket"_s;
    case THttpStep::Receive:
        return u"Error reading data from socket"_s;
    case THttpStep::Connect:
        break;
    }
    if (failure == THttpFailure::Resolve)
        return u"Host name resolution for \"%1\" failed."_s.arg(host);
    if (failure == THttpFailure::TimedOut)
        return u"Connection to %1 timed out."_s.arg(hostPort);
    const QString reason =
        osErrno ? QString::fromStdString(std::system_category().message(osErrno)) : detail;
    return u"Connect to %1 failed: %2"_s.arg(hostPort, reason);
}

QString BadUrlMessage(QByteArrayView url) {
    const QByteArray scheme = UrlScheme(url);
    if (!scheme.isEmpty() && scheme != "http" && scheme != "https")
        return u"Unsupported protocol: \"%1\""_s.arg(ShownText(scheme));
    return u"Invalid URL: \"%1\""_s.arg(ShownText(url));
}

void THttpClient::TTlsContextFree::operator()(SSL_CTX *context) const {
    TTlsLibrary::Get()->CtxFree(context);
}

THttpClient::THttpClient(const TCutOff *cutOff, const TCameraLogin *login)
    : FCutOff(cutOff)
    , FLogin(login) {}

THttpClient::~THttpClient() = default;

SSL_CTX *THttpClient::TlsContext() {
    if (FTlsContext)
        return FTlsContext.get();
    const TTlsLibrary *tls = TTlsLibrary::Get();
    if (!tls)
        return nullptr;
    FTlsContext.reset(tls->CtxNew(tls->ClientMethod()));
    if (!FTlsContext)
        return nullptr;
    SSL_CTX *context = FTlsContext.get();
    tls->CtxSetDefaultVerifyPaths(context);
    tls->CtxSetVerify(context, SSL_VERIFY_PEER, nullptr);
    // A peer that closes without a TLS goodbye has ended like a plain one.
    tls->CtxSetOptions(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

THttpOutcome THttpClient::Get(const QString &url, std::optional<std::chrono::milliseconds> within,
                              THttpBody *body) {
    const TClock::time_point end = within ? TClock::now() + *within : TClock::time_point::max();
    if (body) {
        body->Bytes.clear();
        body->TooLarge = false;
    }
    THttpOutcome outcome;
    const auto fail = [&outcome](const QString &message) {
        outcome.error = message;
        return outcome;
    };
    const QByteArray text = url.toUtf8();
    std::optional<THttpUrl> target = ParseHttpUrl(text);
    if (!target)
        return fail(BadUrlMessage(text));
    TCameraLogin::TState login = FLogin ? FLogin->State() : TCameraLogin::TState();
    // What the login learns is for this user at this camera: one that has
    // changed since the start is another's.
    const quint64 generation = login.Generation;
    const QByteArray origin = Origin(*target);
    TDeadline deadline;
    for (int redirects = 0;;) {
        const bool https = target->scheme == "https";
        if ((target->scheme != "http" && !https) || (https && !TlsContext()))
            return fail(u"Unsupported protocol: \"%1\""_s.arg(ShownText(target->scheme)));
        // A redirect elsewhere gets no credentials, nor answers a challenge.
        const bool ours = !login.User.isEmpty() && Origin(*target) == origin;
        QByteArray authorization;
        if (ours && login.Password) {
            if (const std::optional<TCameraLogin::TAnswer> answer =
                    FLogin->NextAnswer(*target, generation)) {
                std::variant<QByteArray, QString> made = Authorization(*answer, *target, login);
                if (const auto *failure = std::get_if<QString>(&made))
                    return fail(*failure);
                authorization = std::get<QByteArray>(made);
            }
        }
        bool fresh = false; // authorization made from the challenge just received
        bool staleAnswered = false;
        std::optional<TUnanswered> unanswered;
        std::variant<TReply, QString> exchanged;
        for (;;) {
            bool answered = false;
            exchanged = Exchange(*target, ours, authorization, deadline, end, body, answered,
                                 outcome.timedOut);
            outcome.answered = outcome.answered || answered;
            const auto *reply = std::get_if<TReply>(&exchanged);
            if (!reply || reply->status != 401 || !ours)
                break;
            QList<THttpChallenge> challenges;
            for (const QByteArray &field : reply->head.Authenticate) {
                std::variant<QList<THttpChallenge>, QString> parsed = ParseChallenges(field);
                if (const auto *failure = std::get_if<QString>(&parsed))
                    return fail(*failure);
                challenges += std::get<QList<THttpChallenge>>(parsed);
            }
            if (OffersDigest(challenges))
                FLogin->DigestOffered(*target);
            std::variant<std::pair<TAuthMethod, THttpChallenge>, TUnanswered> chosen =
                ChooseChallenge(challenges, !https, FLogin->HasOfferedDigest(*target));
            if (const auto *why = std::get_if<TUnanswered>(&chosen)) {
                unanswered = *why;
                outcome.unsupported = !challenges.isEmpty();
                break;
            }
            auto &[method, challenge] = std::get<std::pair<TAuthMethod, THttpChallenge>>(chosen);
            // Credentials fresh from a challenge are wrong, unless the camera
            // only found its nonce too old; that is answered once.
            const bool stale = method != TAuthMethod::Basic && IsTrue(challenge.Param("stale"));
            if (fresh && (!stale || staleAnswered)) {
                outcome.refused = true;
                break;
            }
            staleAnswered = staleAnswered || (fresh && stale);
            if (!login.Password) {
                const TCameraLogin::TState known =
                    FLogin->WaitForPassword(std::min(deadline.value_or(end), end), FCutOff);
                if (!known.Password || known.User != login.User || known.Generation != generation)
                    break;
                login = known;
            }
            const TCameraLogin::TAnswer answer =
                FLogin->Learn(*target, generation, method, challenge);
            std::variant<QByteArray, QString> made = Authorization(answer, *target, login);
            if (const auto *failure = std::get_if<QString>(&made)) {
                FLogin->Unlearn(*target, generation);
                return fail(*failure);
            }
            authorization = std::get<QByteArray>(made);
            fresh = true;
        }
        if (const auto *failure = std::get_if<QString>(&exchanged))
            return fail(*failure);
        const TReply &reply = std::get<TReply>(exchanged);
        outcome.status = reply.status;
        if (reply.status == 200)
            return outcome;
        if (unanswered && *unanswered != TUnanswered::NoSchemeSpoken)
            return fail(UnsupportedLoginMessage(*unanswered));
        if (!IsRedirect(reply.status) || reply.head.Location.isEmpty())
            return fail(u"Unexpected response status code: %1"_s.arg(reply.status));
        if (++redirects > kMaxRedirects)
            return fail(u"Maximum allowed redirects reached : %1"_s.arg(redirects));
        target = RedirectUrl(*target, reply.head.Location);
        if (!target)
            return fail(BadUrlMessage(reply.head.Location));
    }
}

std::variant<QByteArray, QString> THttpClient::Authorization(const TCameraLogin::TAnswer &answer,
                                                             const THttpUrl &url,
                                                             const TCameraLogin::TState &login) {
    if (answer.Method == TAuthMethod::Basic)
        return BasicAuthorization(login.User, *login.Password);
    return DigestAuthorization(answer.Method, answer.Challenge, login.User, *login.Password,
                               {"GET", url.target, answer.Count, ClientNonce()});
}

std::variant<THttpClient::TReply, QString>
THttpClient::Exchange(const THttpUrl &url, bool challengeWanted, const QByteArray &authorization,
                      TDeadline &deadline, TClock::time_point end, THttpBody *body, bool &answered,
                      bool &timedOut) {
    const QString host = ShownText(url.host);
    const QByteArray hostPort = url.HostPort();
    // Name, connection and handshake share the connect limit.
    const TClock::time_point commandLimit =
        std::min(deadline.value_or(TClock::time_point::max()), end);
    const TClock::time_point connectLimit = std::min(TClock::now() + kConnectTimeout, commandLimit);
    const auto fail = [&](THttpStep step, const TFailure &failure) {
        timedOut = failure.what == THttpFailure::TimedOut;
        // A later hop that used up the command's time has timed out as a
        // response; one that used up its connect limit has not connected.
        if (step == THttpStep::Connect && deadline && failure.what == THttpFailure::TimedOut &&
            connectLimit == commandLimit)
            step = THttpStep::Receive;
        return HttpFailureMessage(step, failure.what, host, ShownText(hostPort), failure.osErrno,
                                  failure.detail);
    };

    if (TClock::now() >= Limit(connectLimit, FCutOff))
        return fail(THttpStep::Connect, {THttpFailure::TimedOut});
    const in_port_t port = in_port_t(hostPort.sliced(hostPort.lastIndexOf(':') + 1).toUInt());
    std::variant<std::vector<TAddress>, TFailure> addresses =
        Addresses(url, port, connectLimit, FCutOff, FLookup);
    if (const auto *failure = std::get_if<TFailure>(&addresses))
        return fail(THttpStep::Connect, *failure);
    QByteArray request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.HostHeader() +
                         "\r\nConnection: close\r\n";
    if (!authorization.isEmpty())
        request += "Authorization: " + authorization + "\r\n";
    request += "\r\n";
    const bool https = url.scheme == "https";
    qsizetype sent = 0;
    std::variant<TFd, TFailure> connected =
        ConnectTo(std::get<std::vector<TAddress>>(addresses), connectLimit, FCutOff,
                  https ? QByteArrayView() : QByteArrayView(request), sent);
    if (const auto *failure = std::get_if<TFailure>(&connected))
        return fail(THttpStep::Connect, *failure);
    TConnection connection(std::move(std::get<TFd>(connected)), FCutOff);
    if (https) {
        connection.SetDeadline(connectLimit);
        if (const std::optional<TFailure> failure =
                connection.StartTls(TTlsLibrary::Get(), TlsContext(), url))
            return fail(THttpStep::Connect, *failure);
    }
    if (!deadline)
        deadline = std::min(TClock::now() + kCommandTimeout, end);
    connection.SetDeadline(*deadline);

    if (const std::optional<TFailure> failure =
            connection.Send(QByteArrayView(request).sliced(sent)))
        return fail(THttpStep::Send, *failure);
    if (FOnSent)
        FOnSent();
    THttpReplyParser parser;
    TReply reply;
    for (;;) {
        const std::variant<THttpReplyParser::TStep, TFailure> next = connection.Next(parser);
        answered = parser.Answered();
        if (const auto *failure = std::get_if<TFailure>(&next))
            return fail(THttpStep::Receive, *failure);
        const THttpReplyParser::TStep &step = std::get<THttpReplyParser::TStep>(next);
        switch (step.Event) {
        case THttpReplyParser::TEvent::More: // never returned by Next
            break;
        case THttpReplyParser::TEvent::Status:
            reply.status = parser.Status();
            // Only a redirect, a challenge or a body asked for needs more
            // than the status line.
            if (body && reply.status == 200)
                parser.ReadBody(body->MaxBytes);
            else if (IsRedirect(reply.status) || (reply.status == 401 && challengeWanted))
                parser.ReadHead();
            break;
        case THttpReplyParser::TEvent::Head:
            reply.head = parser.Head();
            if (const std::optional<qint64> length = parser.Framing().Length;
                body && length && !parser.Framing().Encoded)
                body->Bytes.reserve(qsizetype(std::min<qint64>(*length, body->MaxBytes)));
            break;
        case THttpReplyParser::TEvent::Body:
            body->Bytes.append(step.Piece);
            break;
        case THttpReplyParser::TEvent::End:
            return reply;
        case THttpReplyParser::TEvent::Failed:
            if (parser.Error().Kind == THttpReplyFailure::BodyTooLarge)
                body->TooLarge = true;
            return parser.Error().Message;
        }
    }
}
