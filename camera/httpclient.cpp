#include "httpclient.h"

#include "cutoff.h"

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
// A command, all its redirects included, ends this long after its first
// connection: a camera that accepts and then never answers, or answers
// without end, must not hold up later commands.
constexpr auto kCommandTimeout = 5000ms;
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

// The earlier of a deadline and a cut-off that may still be set.
TClock::time_point Limit(TClock::time_point deadline, const TCutOff *cutOff) {
    if (cutOff) {
        if (const std::optional<TClock::time_point> at = cutOff->At())
            return std::min(deadline, *at);
    }
    return deadline;
}

// Waits until the socket is ready for events: false once the deadline or the
// cut-off has passed. A cut-off set meanwhile wakes the wait.
bool WaitFor(int socket, short events, TClock::time_point deadline, const TCutOff *cutOff) {
    for (;;) {
        const bool cutOffKnown = !cutOff || cutOff->At();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(Limit(deadline, cutOff) - TClock::now());
        if (left <= 0ms)
            return false;
        pollfd fds[2] = {{socket, events, 0}, {cutOff ? cutOff->WakeFd() : -1, POLLIN, 0}};
        const int ready = poll(fds, cutOffKnown ? 1 : 2, int(left.count()));
        if (ready < 0 && errno != EINTR)
            return true; // let the next call report it
        if (fds[0].revents)
            return true;
    }
}

// One connected socket of curl's, read and written until a deadline.
class TConnection {
public:
    TConnection(CURL *easy, curl_socket_t socket, TClock::time_point deadline,
                const TCutOff *cutOff)
        : FEasy(easy)
        , FSocket(socket)
        , FDeadline(deadline)
        , FCutOff(cutOff) {}

    CURLcode Send(QByteArrayView data) {
        while (!data.isEmpty()) {
            if (Expired())
                return CURLE_OPERATION_TIMEDOUT;
            size_t sent = 0;
            const CURLcode result = curl_easy_send(FEasy, data.data(), size_t(data.size()), &sent);
            if (result == CURLE_AGAIN) {
                if (!WaitFor(FSocket, POLLOUT, FDeadline, FCutOff))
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
    // Checked before every read too, not only when one would block: a
    // camera that sends without end is bounded as well.
    bool Expired() const { return TClock::now() >= Limit(FDeadline, FCutOff); }

    CURLcode Fill() {
        FBegin = FEnd = 0;
        for (;;) {
            if (Expired())
                return CURLE_OPERATION_TIMEDOUT;
            size_t received = 0;
            const CURLcode result = curl_easy_recv(FEasy, FBuffer, sizeof FBuffer, &received);
            if (result == CURLE_AGAIN) {
                if (!WaitFor(FSocket, POLLIN, FDeadline, FCutOff))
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

    CURL *const FEasy;
    const curl_socket_t FSocket;
    const TClock::time_point FDeadline;
    const TCutOff *const FCutOff;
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

THttpClient::THttpClient(const TCutOff *cutOff)
    : FEasy(NewEasyHandle())
    , FMulti(curl_multi_init())
    , FCutOff(cutOff) {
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
    TDeadline deadline;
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
        // A zone of a link-local address is needed to connect.
        QByteArray connectHost = host;
        if (const std::optional<QByteArray> zone = UrlPart(target.get(), CURLUPART_ZONEID))
            connectHost.insert(connectHost.size() - 1, "%25" + *zone);
        peer.connectUrl =
            scheme + "://" + connectHost + ':' + hostPort.sliced(host.size() + 1) + '/';
        peer.request = "GET " + path + " HTTP/1.1\r\nHost: " + (port ? hostPort : host) +
                       "\r\nConnection: close\r\n\r\n";

        bool answered = false;
        const std::variant<TReply, QString> exchanged = Exchange(peer, deadline, answered);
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

std::variant<THttpClient::TReply, QString>
THttpClient::Exchange(const TPeer &peer, TDeadline &deadline, bool &answered) {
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

    if (const CURLcode result = Connect(deadline); result != CURLE_OK) {
        // A later hop that used up the command's time has timed out as a response.
        if (deadline && result == CURLE_OPERATION_TIMEDOUT)
            return fail(TCurlStep::Receive, result);
        return fail(TCurlStep::Connect, result);
    }
    if (!deadline)
        deadline = TClock::now() + kCommandTimeout;
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket);
    TConnection connection(easy, socket, *deadline, FCutOff);

    if (const CURLcode result = connection.Send(peer.request); result != CURLE_OK)
        return fail(TCurlStep::Send, result);
    QByteArray line;
    for (;;) {
        if (const CURLcode result = connection.ReadLine(line); result != CURLE_OK)
            return fail(TCurlStep::Receive, result);
        answered = true;
        const std::variant<int, QString> status = ParseStatusLine(line);
        if (const auto *failure = std::get_if<QString>(&status))
            return *failure;
        TReply reply{std::get<int>(status), {}};
        // Interim replies (100 Continue and the like) precede the real one;
        // 101 would switch protocols and fails as unexpected.
        const bool interim = reply.status >= 100 && reply.status < 200 && reply.status != 101;
        // Only a redirect or an interim reply needs more than the status line.
        if (!interim && !IsRedirect(reply.status))
            return reply;
        for (;;) {
            const CURLcode result = connection.ReadLine(line);
            if (result != CURLE_OK)
                return fail(TCurlStep::Receive, result);
            if (line.isEmpty())
                break;
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 &&
                line.first(colon).trimmed().compare("location", Qt::CaseInsensitive) == 0)
                reply.location = line.sliced(colon + 1).trimmed();
        }
        if (!interim)
            return reply;
    }
}

CURLcode THttpClient::Connect(const TDeadline &deadline) {
    const TClock::time_point unbounded = TClock::time_point::max();
    for (;;) {
        const TClock::time_point limit = Limit(deadline.value_or(unbounded), FCutOff);
        if (TClock::now() >= limit)
            return CURLE_OPERATION_TIMEDOUT;
        int running = 0;
        if (curl_multi_perform(FMulti.get(), &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        int queued = 0;
        while (const CURLMsg *message = curl_multi_info_read(FMulti.get(), &queued)) {
            if (message->msg == CURLMSG_DONE)
                return message->data.result;
        }
        // Curl keeps its own 3000 ms limit; this wait also wakes for a cut-off.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - TClock::now());
        const bool cutOffKnown = !FCutOff || FCutOff->At();
        curl_waitfd wake{cutOffKnown ? CURL_SOCKET_BAD : FCutOff->WakeFd(), CURL_WAIT_POLLIN, 0};
        curl_multi_poll(FMulti.get(), &wake, cutOffKnown ? 0 : 1,
                        int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1000)),
                        nullptr);
    }
}
