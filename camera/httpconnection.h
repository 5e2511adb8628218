#pragma once

#include "httpreplyparser.h"

#include <QByteArrayView>
#include <QString>

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class TCutOff;
struct THttpUrl;
struct TTlsLibrary;
struct ssl_st;
struct ssl_ctx_st;

// What an exchange was doing when it failed.
enum class THttpStep { Connect, Send, Receive };

// Why it failed: no address for the name, a connection refused or broken (the
// socket error, or words for it), the time used up, the peer gone.
enum class THttpFailure { Resolve, Connect, TimedOut, Broken, Closed };

// The message for a failed step. hostPort is "host:port"; osErrno is the socket
// error behind a failed connect (0 if none), detail the words used without one.
QString HttpFailureMessage(THttpStep step, THttpFailure failure, const QString &host,
                           const QString &hostPort, int osErrno, const QString &detail);

// How a step failed, as the socket told it.
struct TSocketFailure {
    TSocketFailure(THttpFailure failure, int error = 0, QString words = {})
        : what(failure)
        , osErrno(error)
        , detail(std::move(words)) {}
    THttpFailure what;
    int osErrno;
    QString detail;
};

// The earlier of a deadline and a cut-off that may still be set.
std::chrono::steady_clock::time_point WaitLimit(std::chrono::steady_clock::time_point deadline,
                                                const TCutOff *cutOff);

// Waits until fd is ready for events: what poll saw (POLLERR when poll
// itself failed), or 0 once the deadline or the cut-off has passed. A cut-off
// set meanwhile wakes the wait.
short WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline,
              const TCutOff *cutOff);

// A file descriptor, closed with its owner.
class TFd {
public:
    explicit TFd(int fd = -1)
        : FFd(fd) {}
    ~TFd();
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

struct TSocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Each address in turn, each with its share of the time left; one that
// does not answer in its share counts as failed. early goes out as soon as
// the connection takes it; sent says how much of it did.
std::variant<TFd, TSocketFailure> ConnectTo(const std::vector<TSocketAddress> &addresses,
                                            std::chrono::steady_clock::time_point limit,
                                            const TCutOff *cutOff, QByteArrayView early,
                                            qsizetype &sent);

// One connection, plain or with TLS, read and written until a deadline.
class TConnection {
public:
    TConnection(TFd fd, const TCutOff *cutOff)
        : FFd(std::move(fd))
        , FCutOff(cutOff) {}
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    void SetDeadline(std::chrono::steady_clock::time_point deadline) { FDeadline = deadline; }

    // The handshake, the certificate checked against the URL's host.
    std::optional<TSocketFailure> StartTls(const TTlsLibrary *tls, ssl_ctx_st *context,
                                           const THttpUrl &url);
    std::optional<TSocketFailure> Send(QByteArrayView data);
    // The parser fed up to its next event: what is buffered first, then what
    // comes; the peer's end is told it as such. Nothing is waited for that
    // the reply does not need.
    std::variant<THttpReplyParser::TStep, TSocketFailure> Next(THttpReplyParser &parser);

private:
    // Checked before every read too, not only when one would block: a
    // camera that sends without end is bounded as well.
    bool Expired() const;
    // One write without waiting: the bytes written, or 0 with the events to
    // wait for (none when the connection failed).
    ssize_t Transmit(QByteArrayView data, short &wait);
    // One read without waiting, as Transmit; closed says the peer has ended.
    ssize_t Receive(short &wait, bool &closed);
    ssize_t Retry(int result, short &wait) const;
    std::optional<TSocketFailure> Fill();

    const TFd FFd;
    const TCutOff *const FCutOff;
    std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
    const TTlsLibrary *FTls = nullptr;
    ssl_st *FSsl = nullptr;
    bool FAwaitReply = false;
    bool FClosed = false;
    char FBuffer[16 * 1024];
    size_t FBegin = 0;
    size_t FEnd = 0;
};
