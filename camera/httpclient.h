#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <curl/curl.h>

#include <chrono>

#include <memory>
#include <optional>
#include <variant>

// What an exchange was doing when it failed.
enum class TCurlStep { Connect, Send, Receive };

// The message for a failed step. hostPort is "host:port"; osErrno is the socket
// error behind a failed connect (0 if none), detail curl's own words for it.
QString CurlFailureMessage(TCurlStep step, CURLcode code, const QString &host,
                           const QString &hostPort, long osErrno, const QString &detail);

// The status code of a reply's status line (given without its line end), or
// the message of why the line is not one.
std::variant<int, QString> ParseStatusLine(QByteArrayView line);

// How one command ended. answered: a reply's status line arrived (whatever
// it said); false when the connection was refused or unreachable, timed out,
// broke before a status line, or the URL was invalid.
struct THttpOutcome {
    std::optional<QString> error; // nullopt when the final status is 200
    bool answered = false;
};

// The HTTP client of one worker run: one curl easy handle for every request,
// each request on a connection of its own, redirects followed here.
class TCutOff;

class THttpClient {
public:
    explicit THttpClient(const TCutOff *cutOff = nullptr); // cutOff ends any wait

    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    THttpOutcome Get(const QString &url);

private:
    struct TPeer;
    struct TReply {
        int status = 0;
        QByteArray location;
    };
    using TDeadline = std::optional<std::chrono::steady_clock::time_point>;
    // deadline: the whole command's, set by its first connection.
    std::variant<TReply, QString> Exchange(const TPeer &peer, TDeadline &deadline, bool &answered);
    CURLcode Connect(const TDeadline &deadline);

    struct TMultiCleanup {
        void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
    };
    struct TEasyCleanup {
        void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
    };
    // The easy handle is driven through a multi handle: removing it from
    // there is what closes a connect-only connection and frees it.
    std::unique_ptr<CURL, TEasyCleanup> FEasy;
    std::unique_ptr<CURLM, TMultiCleanup> FMulti;
    const TCutOff *const FCutOff;
    char FErrorText[CURL_ERROR_SIZE] = {};
};
