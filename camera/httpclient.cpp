#include "httpclient.h"

#include "cameralogin.h"
#include "cutoff.h"
#include "errorline.h"
#include "httpconnection.h"
#include "httplookup.h"
#include "httppolicy.h"
#include "httpreplyparser.h"
#include "httpurl.h"
#include "tlslibrary.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
constexpr auto kConnectTimeout = 3000ms;
// A command, all its redirects included, ends this long after its first
// connection: a camera that accepts and then never answers, or answers
// without end, must not hold up later commands.
constexpr auto kCommandTimeout = 5000ms;
} // namespace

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
        std::optional<TLoginRound> round;
        QByteArray authorization;
        if (!login.User.isEmpty() && Origin(*target) == origin) {
            round.emplace(*FLogin, login, generation, *target, FDigestKey);
            std::variant<QByteArray, QString> first = round->First();
            if (const auto *failure = std::get_if<QString>(&first))
                return fail(*failure);
            authorization = std::get<QByteArray>(std::move(first));
        }
        std::optional<TLoginEnd> loginEnd;
        std::variant<TReply, QString> exchanged;
        for (;;) {
            bool answered = false;
            exchanged = Exchange(*target, round.has_value(), authorization, deadline, end, body,
                                 answered, outcome.timedOut);
            outcome.answered = outcome.answered || answered;
            const auto *reply = std::get_if<TReply>(&exchanged);
            if (!reply || reply->status != 401 || !round)
                break;
            std::variant<QByteArray, TLoginEnd, QString> next =
                round->Answer(reply->head, std::min(deadline.value_or(end), end), FCutOff);
            if (const auto *failure = std::get_if<QString>(&next))
                return fail(*failure);
            if (const auto *ended = std::get_if<TLoginEnd>(&next)) {
                loginEnd = *ended;
                outcome.refused = ended->Refused;
                outcome.unsupported = ended->Unsupported;
                break;
            }
            authorization = std::get<QByteArray>(std::move(next));
        }
        if (const auto *failure = std::get_if<QString>(&exchanged))
            return fail(*failure);
        const TReply &reply = std::get<TReply>(exchanged);
        outcome.status = reply.status;
        if (reply.status == 200)
            return outcome;
        if (loginEnd && loginEnd->Unanswered &&
            *loginEnd->Unanswered != TUnanswered::NoSchemeSpoken)
            return fail(UnsupportedLoginMessage(*loginEnd->Unanswered));
        if (!IsRedirect(reply.status) || reply.head.Location.isEmpty())
            return fail(u"Unexpected response status code: %1"_s.arg(reply.status));
        if (++redirects > kMaxRedirects)
            return fail(u"Maximum allowed redirects reached : %1"_s.arg(redirects));
        target = RedirectUrl(*target, reply.head.Location);
        if (!target)
            return fail(BadUrlMessage(reply.head.Location));
    }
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
    const auto fail = [&](THttpStep step, const TSocketFailure &failure) {
        timedOut = failure.what == THttpFailure::TimedOut;
        // A later hop that used up the command's time has timed out as a
        // response; one that used up its connect limit has not connected.
        if (step == THttpStep::Connect && deadline && failure.what == THttpFailure::TimedOut &&
            connectLimit == commandLimit)
            step = THttpStep::Receive;
        return HttpFailureMessage(step, failure.what, host, ShownText(hostPort), failure.osErrno,
                                  failure.detail);
    };

    if (TClock::now() >= WaitLimit(connectLimit, FCutOff))
        return fail(THttpStep::Connect, {THttpFailure::TimedOut});
    const in_port_t port = in_port_t(hostPort.sliced(hostPort.lastIndexOf(':') + 1).toUInt());
    std::variant<std::vector<TSocketAddress>, TSocketFailure> addresses =
        Addresses(url, port, connectLimit, FCutOff, FLookup);
    if (const auto *failure = std::get_if<TSocketFailure>(&addresses))
        return fail(THttpStep::Connect, *failure);
    QByteArray request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.HostHeader() +
                         "\r\nConnection: close\r\n";
    if (!authorization.isEmpty())
        request += "Authorization: " + authorization + "\r\n";
    request += "\r\n";
    const bool https = url.scheme == "https";
    qsizetype sent = 0;
    std::variant<TFd, TSocketFailure> connected =
        ConnectTo(std::get<std::vector<TSocketAddress>>(addresses), connectLimit, FCutOff,
                  https ? QByteArrayView() : QByteArrayView(request), sent);
    if (const auto *failure = std::get_if<TSocketFailure>(&connected))
        return fail(THttpStep::Connect, *failure);
    TConnection connection(std::move(std::get<TFd>(connected)), FCutOff);
    if (https) {
        connection.SetDeadline(connectLimit);
        if (const std::optional<TSocketFailure> failure =
                connection.StartTls(TTlsLibrary::Get(), TlsContext(), url))
            return fail(THttpStep::Connect, *failure);
    }
    if (!deadline)
        deadline = std::min(TClock::now() + kCommandTimeout, end);
    connection.SetDeadline(*deadline);

    if (const std::optional<TSocketFailure> failure =
            connection.Send(QByteArrayView(request).sliced(sent)))
        return fail(THttpStep::Send, *failure);
    if (FOnSent)
        FOnSent();
    THttpReplyParser parser;
    TReply reply;
    for (;;) {
        const std::variant<THttpReplyParser::TStep, TSocketFailure> next = connection.Next(parser);
        answered = parser.Answered();
        if (const auto *failure = std::get_if<TSocketFailure>(&next))
            return fail(THttpStep::Receive, *failure);
        const THttpReplyParser::TStep &step = std::get<THttpReplyParser::TStep>(next);
        switch (step.Event) {
        case THttpReplyParser::TEvent::More: // never returned by Next
            break;
        case THttpReplyParser::TEvent::Status:
            reply.status = parser.Status();
            ReadWhatIsNeeded(parser, challengeWanted,
                             body ? std::optional(body->MaxBytes) : std::nullopt);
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
