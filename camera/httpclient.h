#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

// What an exchange was doing when it failed.
enum class THttpStep { Connect, Send, Receive };

// Why it failed: no address for the name, a connection refused or broken (the
// socket error, or words for it), the time used up, the peer gone.
enum class THttpFailure { Resolve, Connect, TimedOut, Broken, Closed };

// The message for a failed step. hostPort is "host:port"; osErrno is the socket
// error behind a failed connect (0 if none), detail the words used without one.
QString HttpFailureMessage(THttpStep step, THttpFailure failure, const QString &host,
                           const QString &hostPort, int osErrno, const QString &detail);

// The status code of a reply's status line (given without its line end), or
// the message of why the line is not one.
std::variant<int, QString> ParseStatusLine(QByteArrayView line);

// How one command ended. answered: a reply's status line arrived (whatever
// it said); false when the connection was refused or unreachable, timed out,
// broke before a status line, or the URL was invalid.
struct THttpOutcome {
    std::optional<QString> error; // nullopt when the final status is 200
    bool answered = false;
    bool timedOut = false; // the connect limit or the command's bound ran out
};

class TCutOff;
struct THttpUrl;
struct ssl_ctx_st;

// The HTTP client of one worker run: each request on a connection of its
// own, straight to the camera (no proxy), redirects followed here.
class THttpClient {
public:
    explicit THttpClient(const TCutOff *cutOff = nullptr); // cutOff ends any wait

    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // within: when given, every wait ends that long after the call, whatever
    // the connect limit and the command's bound would allow.
    THttpOutcome Get(const QString &url,
                     std::optional<std::chrono::milliseconds> within = std::nullopt);

private:
    struct TReply {
        int status = 0;
        QByteArray location;
    };
    using TDeadline = std::optional<std::chrono::steady_clock::time_point>;
    // deadline: the whole command's, set by its first connection.
    // end: no wait goes past it.
    std::variant<TReply, QString> Exchange(const THttpUrl &url, TDeadline &deadline,
                                           std::chrono::steady_clock::time_point end,
                                           bool &answered, bool &timedOut);
    ssl_ctx_st *TlsContext(); // nullptr when https cannot be spoken

    struct TTlsContextFree {
        void operator()(ssl_ctx_st *context) const;
    };
    const TCutOff *const FCutOff;
    // Made on the first https request: the trusted certificates are read then.
    std::unique_ptr<ssl_ctx_st, TTlsContextFree> FTlsContext;
};
