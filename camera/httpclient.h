#pragma once

#include "cameralogin.h"
#include "challenge.h"
#include "credentials.h"
#include "httpreplyparser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

// The body of a 200 reply, kept where the caller asks for it.
struct THttpBody {
    qsizetype MaxBytes = 0;
    QByteArray Bytes;
    bool TooLarge = false; // the body is longer than MaxBytes: the request failed
};

// The message for a command whose URL is no URL: a scheme other than http and
// https is named as unsupported.
QString BadUrlMessage(QByteArrayView url);

// How one command ended. answered: a reply's status line arrived (whatever
// it said); false when the connection was refused or unreachable, timed out,
// broke before a status line, or the URL was invalid.
struct THttpOutcome {
    std::optional<QString> error; // nullopt when the final status is 200
    bool answered = false;
    bool timedOut = false; // the connect limit or the command's bound ran out
    bool refused = false;  // credentials made from the camera's own challenge were turned down
    // The camera asked for a login that is not sent: a scheme or Digest this
    // client does not speak, or Basic in the clear where Digest was offered.
    bool unsupported = false;
    int status = 0; // the final reply's status code, 0 without one
};

class TCutOff;
struct THttpUrl;
struct THostLookup;
struct ssl_ctx_st;

// The HTTP client of one worker run: each request on a connection of its
// own, straight to the camera (no proxy), redirects followed here.
//
// With a login that names a user, a 401 is answered once with credentials
// for the challenge it brings. The login keeps the challenge for every client
// that shares it, so that later requests carry credentials from the start:
// one request each. Credentials go only to the scheme, host and port of the
// command's own URL, and Basic never goes in the clear to a host that has
// offered Digest.
class THttpClient {
public:
    // cutOff ends any wait; login, when given, outlives the client.
    explicit THttpClient(const TCutOff *cutOff = nullptr, const TCameraLogin *login = nullptr);

    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // within: when given, every wait ends that long after the call, whatever
    // the connect limit and the command's bound would allow. body, when
    // given, receives the body of a 200 reply; without it bodies are not read.
    THttpOutcome Get(const QString &url,
                     std::optional<std::chrono::milliseconds> within = std::nullopt,
                     THttpBody *body = nullptr);
    // Called on the calling thread each time a request has been written.
    void SetOnSent(std::function<void()> onSent) { FOnSent = std::move(onSent); }

private:
    struct TReply {
        int status = 0;
        THttpReplyHead head;
    };
    using TDeadline = std::optional<std::chrono::steady_clock::time_point>;
    // deadline: the whole command's, set by its first connection.
    // end: no wait goes past it. challengeWanted: a 401's challenges are read.
    // authorization: empty for none. body: where a 200's body goes, if anywhere.
    std::variant<TReply, QString> Exchange(const THttpUrl &url, bool challengeWanted,
                                           const QByteArray &authorization, TDeadline &deadline,
                                           std::chrono::steady_clock::time_point end,
                                           THttpBody *body, bool &answered, bool &timedOut);
    ssl_ctx_st *TlsContext(); // nullptr when https cannot be spoken

    struct TTlsContextFree {
        void operator()(ssl_ctx_st *context) const;
    };
    const TCutOff *const FCutOff;
    const TCameraLogin *const FLogin;
    std::shared_ptr<THostLookup> FLookup; // a name lookup still under way
    // Made on the first https request: the trusted certificates are read then.
    std::unique_ptr<ssl_ctx_st, TTlsContextFree> FTlsContext;
    std::function<void()> FOnSent;
    // The last Digest answer's key: the next request to the same challenge
    // with the same login needs only its own sums.
    std::optional<TDigestKey> FDigestKey;
};
