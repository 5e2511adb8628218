#include "httpclient.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
constexpr long kConnectTimeoutMs = 3000;
// A camera that accepts and then never answers must not hold up later commands.
constexpr auto kExchangeTimeout = 5000ms;
constexpr int kMaxRedirects = 16;
// Longer lines are cut: a reply of any size costs bounded memory.
constexpr qsizetype kMaxLine = 16 * 1024;

struct TUrlCleanup {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlCleanup>;

std::optional<QByteArray> UrlPart(CURLU *url, CURLUPart what, unsigned flags = 0) {
    char *part = nullptr;
    if (curl_url_get(url, what, &part, flags) != CURLUE_OK)
        return std::nullopt;
    QByteArray text(part);
    curl_free(part);
    return text;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

CURL *NewEasyHandle() {
    // curl's process-wide setup comes once, before its first handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised ? curl_easy_init() : nullptr;
}

QString InvalidUrl(QByteArrayView url) {
    return u"Invalid URL: \"%1\""_s.arg(QString::fromUtf8(url));
}

// One connected socket of curl's, read and written until a deadline.
class TConnection {
public:
    TConnection(CURL *easy, curl_socket_t socket)
        : FEasy(easy)
        , FSocket(socket)
        , FDeadline(TClock::now() + kExchangeTimeout) {}

    CURLcode Send(QByteArrayView data) {
        while (!data.isEmpty()) {
            size_t sent = 0;
            const CURLcode result = curl_easy_send(FEasy, data.data(), size_t(data.size()), &sent);
            if (result == CURLE_AGAIN) {
                if (!WaitFor(POLLOUT))
                    return CURLE_OPERATION_TIMEDOUT;
            } else if (result != CURLE_OK) {
                return result;
            } else {
                data = data.sliced(qsizetype(sent));
            }
        }
        return CURLE_OK;
    }

    // One line without its line end, cut at kMaxLine. Bytes that end without
    // a line end count as a line; CURLE_GOT_NOTHING when no byte came at all.
    CURLcode ReadLine(QByteArray &line) {
        line.clear();
        bool gotAny = false;
        for (;;) {
            if (FBegin == FEnd) {
                const CURLcode result = Fill();
                if (result == CURLE_GOT_NOTHING && gotAny)
                    return CURLE_OK;
                if (result != CURLE_OK)
                    return result;
            }
            gotAny = true;
            const char *begin = FBuffer + FBegin;
            const char *end = FBuffer + FEnd;
            const auto *lineEnd = static_cast<const char *>(std::memchr(begin, '\n', end - begin));
            const char *stop = lineEnd ? lineEnd : end;
            line.append(begin, std::min<qsizetype>(stop - begin, kMaxLine - line.size()));
            FBegin = size_t(stop - FBuffer) + (lineEnd ? 1 : 0);
            if (lineEnd) {
                if (line.endsWith('\r'))
                    line.chop(1);
                return CURLE_OK;
            }
        }
    }

private:
    CURLcode Fill() {
        FBegin = FEnd = 0;
        for (;;) {
            size_t received = 0;
            const CURLcode result = curl_easy_recv(FEasy, FBuffer, sizeof FBuffer, &received);
            if (result == CURLE_AGAIN) {
                if (!WaitFor(POLLIN))
                    return CURLE_OPERATION_TIMEDOUT;
                continue;
            }
            if (result != CURLE_OK)
                return result;
            if (received == 0)
                return CURLE_GOT_NOTHING;
            FEnd = received;
            return CURLE_OK;
        }
    }

    // False once the deadline has passed.
    bool WaitFor(short events) {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(FDeadline - TClock::now());
            if (left <= 0ms)
                return false;
            pollfd fd{FSocket, events, 0};
            const int ready = poll(&fd, 1, int(left.count()));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return true; // let curl's next call report it
        }
    }

    CURL *const FEasy;
    const curl_socket_t FSocket;
    const TClock::time_point FDeadline;
    char FBuffer[16 * 1024];
    size_t FBegin = 0;
    size_t FEnd = 0;
};
} // namespace

QString CurlFailureMessage(TCurlStep step, CURLcode code, const QString &host,
                           const QString &hostPort, long osErrno, const QString &detail) {
    if (step != TCurlStep::Connect && code == CURLE_OPERATION_TIMEDOUT)
        return u"Response from %1 timed out."_s.arg(hostPort);
    switch (step) {
    case TCurlStep::Send:
        return u"Error writing data to socket"_s;
    case TCurlStep::Receive:
        return u"Error reading data from socket"_s;
    case TCurlStep::Connect:
        break;
    }
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        return u"Host name resolution for \"%1\" failed."_s.arg(host);
    if (code == CURLE_OPERATION_TIMEDOUT)
        return u"Connection to %1 timed out."_s.arg(hostPort);
    const QString reason =
        osErrno ? QString::fromStdString(std::system_category().message(int(osErrno))) : detail;
    return u"Connect to %1 failed: %2"_s.arg(hostPort, reason);
}

std::variant<int, QString> ParseStatusLine(QByteArrayView line) {
    const qsizetype firstSpace = line.indexOf(' ');
    const QByteArrayView version = firstSpace < 0 ? line : line.first(firstSpace);
    if (!version.startsWith("HTTP/"))
        return u"Invalid protocol version in response: \"%1\""_s.arg(QString::fromUtf8(version));
    QByteArrayView code = firstSpace < 0 ? QByteArrayView() : line.sliced(firstSpace + 1);
    if (const qsizetype space = code.indexOf(' '); space >= 0)
        code = code.first(space);
    bool ok = !code.isEmpty() &&
              std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int status = ok ? code.toInt(&ok) : 0;
    if (!ok)
        return u"Invalid response status code: %1"_s.arg(QString::fromUtf8(code));
    return status;
}

struct THttpClient::TPeer {
    QString host;
    QString hostPort;
    QByteArray connectUrl;
    QByteArray request;
};

THttpClient::THttpClient()
    : FEasy(NewEasyHandle())
    , FMulti(curl_multi_init()) {
    CURL *easy = FEasy.get();
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    // Straight to the camera, whatever proxy the environment names.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, FErrorText);
}

THttpClient::~THttpClient() = default;

THttpOutcome THttpClient::Get(const QString &url) {
    THttpOutcome outcome;
    const auto fail = [&outcome](const QString &message) {
        outcome.error = message;
        return outcome;
    };
    const TUrl target(curl_url());
    const QByteArray text = url.toUtf8();
    // The path and query go out exactly as built: no dot removal, no escaping.
    if (curl_url_set(target.get(), CURLUPART_URL, text.constData(),
                     CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return fail(InvalidUrl(text));
    for (int redirects = 0;;) {
        const QByteArray scheme = UrlPart(target.get(), CURLUPART_SCHEME).value_or(QByteArray());
        if (scheme != "http" && scheme != "https")
            return fail(u"Unsupported protocol: \"%1\""_s.arg(QString::fromUtf8(scheme)));
        const QByteArray host = UrlPart(target.get(), CURLUPART_HOST).value_or(QByteArray());
        const std::optional<QByteArray> port = UrlPart(target.get(), CURLUPART_PORT);
        const QByteArray hostPort =
            host + ':' +
            UrlPart(target.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(QByteArray());
        QByteArray path = UrlPart(target.get(), CURLUPART_PATH).value_or("/"_ba);
        if (const std::optional<QByteArray> query = UrlPart(target.get(), CURLUPART_QUERY))
            path += '?' + *query;

        TPeer peer;
        peer.host = QString::fromUtf8(host);
        peer.hostPort = QString::fromUtf8(hostPort);
        peer.connectUrl = scheme + "://" + hostPort + '/';
        peer.request = "GET " + path + " HTTP/1.1\r\nHost: " + (port ? hostPort : host) +
                       "\r\nConnection: close\r\n\r\n";

        bool answered = false;
        const std::variant<TReply, QString> exchanged = Exchange(peer, answered);
        outcome.answered = outcome.answered || answered;
        if (const auto *failure = std::get_if<QString>(&exchanged))
            return fail(*failure);
        const TReply &reply = std::get<TReply>(exchanged);
        if (reply.status == 200)
            return outcome;
        if (!IsRedirect(reply.status) || reply.location.isEmpty())
            return fail(u"Unexpected response status code: %1"_s.arg(reply.status));
        if (++redirects > kMaxRedirects)
            return fail(u"Maximum allowed redirects reached : %1"_s.arg(redirects));
        if (curl_url_set(target.get(), CURLUPART_URL, reply.location.constData(),
                         CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK)
            return fail(InvalidUrl(reply.location));
    }
}

std::variant<THttpClient::TReply, QString> THttpClient::Exchange(const TPeer &peer,
                                                                 bool &answered) {
    CURL *easy = FEasy.get();
    curl_easy_setopt(easy, CURLOPT_URL, peer.connectUrl.constData());
    FErrorText[0] = '\0';
    const auto fail = [&](TCurlStep step, CURLcode code) {
        long osErrno = 0;
        if (step == TCurlStep::Connect)
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        const QString detail =
            QString::fromUtf8(FErrorText[0] ? FErrorText : curl_easy_strerror(code));
        return CurlFailureMessage(step, code, peer.host, peer.hostPort, osErrno, detail);
    };

    if (curl_multi_add_handle(FMulti.get(), easy) != CURLM_OK)
        return fail(TCurlStep::Connect, CURLE_FAILED_INIT);
    struct TDetach {
        CURLM *multi;
        CURL *easy;
        ~TDetach() { curl_multi_remove_handle(multi, easy); }
    } detach{FMulti.get(), easy};

    if (const CURLcode result = Connect(); result != CURLE_OK)
        return fail(TCurlStep::Connect, result);
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket);
    TConnection connection(easy, socket);

    if (const CURLcode result = connection.Send(peer.request); result != CURLE_OK)
        return fail(TCurlStep::Send, result);
    QByteArray line;
    if (const CURLcode result = connection.ReadLine(line); result != CURLE_OK)
        return fail(TCurlStep::Receive, result);
    answered = true;
    const std::variant<int, QString> status = ParseStatusLine(line);
    if (const auto *failure = std::get_if<QString>(&status))
        return *failure;
    TReply reply{std::get<int>(status), {}};
    // Only a redirect needs more than the status line.
    if (!IsRedirect(reply.status))
        return reply;
    for (;;) {
        const CURLcode result = connection.ReadLine(line);
        if (result != CURLE_OK)
            return fail(TCurlStep::Receive, result);
        if (line.isEmpty())
            return reply;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare("location", Qt::CaseInsensitive) == 0)
            reply.location = line.sliced(colon + 1).trimmed();
    }
}

CURLcode THttpClient::Connect() {
    for (;;) {
        int running = 0;
        if (curl_multi_perform(FMulti.get(), &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        int queued = 0;
        while (const CURLMsg *message = curl_multi_info_read(FMulti.get(), &queued)) {
            if (message->msg == CURLMSG_DONE)
                return message->data.result;
        }
        curl_multi_poll(FMulti.get(), nullptr, 0, 1000, nullptr);
    }
}
