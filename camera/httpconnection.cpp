#include "httpconnection.h"

#include "cutoff.h"
#include "httpurl.h"
#include "tlslibrary.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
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

TClock::time_point WaitLimit(TClock::time_point deadline, const TCutOff *cutOff) {
    if (cutOff) {
        if (const std::optional<TClock::time_point> at = cutOff->At())
            return std::min(deadline, *at);
    }
    return deadline;
}

short WaitFor(int fd, short events, TClock::time_point deadline, const TCutOff *cutOff) {
    for (;;) {
        const bool cutOffKnown = !cutOff || cutOff->At();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(WaitLimit(deadline, cutOff) -
                                                                       TClock::now());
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

TFd::~TFd() {
    if (FFd >= 0)
        ::close(FFd);
}

std::variant<TFd, TSocketFailure> ConnectTo(const std::vector<TSocketAddress> &addresses,
                                            TClock::time_point limit, const TCutOff *cutOff,
                                            QByteArrayView early, qsizetype &sent) {
    int lastError = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const TClock::time_point now = TClock::now();
        if (now >= WaitLimit(limit, cutOff))
            return TSocketFailure{THttpFailure::TimedOut};
        const TClock::time_point share = now + (limit - now) / long(addresses.size() - i);
        const TSocketAddress &address = addresses[i];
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
            if (TClock::now() >= WaitLimit(limit, cutOff))
                return TSocketFailure{THttpFailure::TimedOut};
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
    return TSocketFailure{THttpFailure::Connect, lastError};
}

TConnection::~TConnection() {
    if (FSsl)
        FTls->Free(FSsl);
}

bool TConnection::Expired() const {
    return TClock::now() >= WaitLimit(FDeadline, FCutOff);
}

std::optional<TSocketFailure> TConnection::StartTls(const TTlsLibrary *tls, ssl_ctx_st *context,
                                                    const THttpUrl &url) {
    FTls = tls;
    FSsl = tls->New(context);
    if (!FSsl || tls->SetFd(FSsl, FFd.Get()) != 1)
        return TSocketFailure{THttpFailure::Connect, 0, u"SSL: could not create a context"_s};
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
            return TSocketFailure{THttpFailure::TimedOut};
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
                return TSocketFailure{THttpFailure::TimedOut};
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
        return TSocketFailure{THttpFailure::Connect, 0, detail};
    }
}

std::optional<TSocketFailure> TConnection::Send(QByteArrayView data) {
    while (!data.isEmpty()) {
        if (Expired())
            return TSocketFailure{THttpFailure::TimedOut};
        short wait = 0;
        const ssize_t sent = Transmit(data, wait);
        if (sent > 0) {
            data = data.sliced(sent);
        } else if (!wait) {
            return TSocketFailure{THttpFailure::Broken};
        } else if (!WaitFor(FFd.Get(), wait, FDeadline, FCutOff)) {
            return TSocketFailure{THttpFailure::TimedOut};
        }
    }
    // The reply cannot be there yet: wait before the first read, not
    // after one that would block. (TLS may hold bytes of its own.)
    FAwaitReply = !FSsl;
    return std::nullopt;
}

std::variant<THttpReplyParser::TStep, TSocketFailure> TConnection::Next(THttpReplyParser &parser) {
    for (;;) {
        if (FClosed)
            return parser.Finish();
        const THttpReplyParser::TStep step =
            parser.Feed(QByteArrayView(FBuffer + FBegin, qsizetype(FEnd - FBegin)));
        FBegin += size_t(step.Taken);
        if (step.Event != THttpReplyParser::TEvent::More)
            return step;
        std::optional<TSocketFailure> failure = Fill();
        if (failure && failure->what != THttpFailure::Closed)
            return *failure;
        FClosed = failure.has_value();
    }
}

ssize_t TConnection::Transmit(QByteArrayView data, short &wait) {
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

ssize_t TConnection::Receive(short &wait, bool &closed) {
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

ssize_t TConnection::Retry(int result, short &wait) const {
    const int error = FTls->GetError(FSsl, result);
    wait = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    return 0;
}

std::optional<TSocketFailure> TConnection::Fill() {
    FBegin = FEnd = 0;
    if (std::exchange(FAwaitReply, false) && !WaitFor(FFd.Get(), POLLIN, FDeadline, FCutOff))
        return TSocketFailure{THttpFailure::TimedOut};
    for (;;) {
        if (Expired())
            return TSocketFailure{THttpFailure::TimedOut};
        short wait = 0;
        bool closed = false;
        const ssize_t got = Receive(wait, closed);
        if (got > 0) {
            FEnd = size_t(got);
            return std::nullopt;
        }
        if (closed)
            return TSocketFailure{THttpFailure::Closed};
        if (!wait)
            return TSocketFailure{THttpFailure::Broken};
        if (!WaitFor(FFd.Get(), wait, FDeadline, FCutOff))
            return TSocketFailure{THttpFailure::TimedOut};
    }
}
