#include "linkquestions.h"

#include "camera.h"
#include "cameralogin.h"
#include "cutoff.h"
#include "httpclient.h"
#include "httplookup.h"
#include "httppolicy.h"
#include "httpreplyparser.h"
#include "httpurl.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {
// Each question, its redirects and its second request with the login
// included, gets so long to be answered.
constexpr auto kQuestionLimit = 2000ms;
// A socket is first looked at this long after its exchange began: the
// answers of all cameras asked at one instant are taken with one wake-up,
// not one each. A lamp does not need them sooner.
constexpr auto kGather = 100ms;
} // namespace

// One question: the URL, its redirects and a challenge answered once, each
// exchange a socket taken a step further whenever it is ready, as the
// commands' client takes it. Only what the link needs is kept of a reply.
class TLinkQuestions::TQuestion {
public:
    // lookup: the one a question before left under way, if any.
    TQuestion(quint64 serial, const QString &url, const TCameraLogin &login, int wake,
              TClock::time_point end, std::shared_ptr<THostLookup> lookup)
        : FSerial(serial)
        , FUrl(url)
        , FLogin(login)
        , FWake(wake)
        , FEnd(end)
        , FLookup(std::move(lookup)) {
        std::optional<THttpUrl> target = ParseHttpUrl(url.toUtf8());
        if (!target) {
            Finish();
            return;
        }
        FTarget = std::move(*target);
        FState = login.State();
        FGeneration = FState.Generation;
        FOrigin = Origin(FTarget);
        StartHop();
    }

    ~TQuestion() {
        CloseSocket();
        if (FBlocking) {
            FBlocking->CutOff.Set(TClock::now());
            FBlocking->Thread.join();
        }
    }

    TQuestion(const TQuestion &) = delete;
    TQuestion &operator=(const TQuestion &) = delete;

    quint64 Serial() const { return FSerial; }
    const QString &Url() const { return FUrl; }
    bool Ended() const { return FEnded; }
    // A lookup that hangs is left behind for the next question to take
    // over, rather than start another beside it.
    std::shared_ptr<THostLookup> TakeLookup() { return std::move(FLookup); }

    TLinkOutcome Outcome() const {
        if (FRefused)
            return TLinkOutcome::Refused;
        if (FUnsupported)
            return TLinkOutcome::Unsupported;
        if (FSucceeded)
            return TLinkOutcome::Succeeded;
        return FAnswered ? TLinkOutcome::Answered : TLinkOutcome::NoAnswer;
    }

    // What to poll for: the socket and its events, or -1 for none.
    pollfd Poll(TClock::time_point now) const {
        if (!FEnded && FStep == TStep::Resolve)
            return {FLookup->wake.Get(), POLLIN, 0};
        const bool socket = !FEnded && FFd >= 0 && now >= FLookAt;
        return {socket ? FFd : -1, socket ? FEvents : short(0), 0};
    }

    // When the question must be taken on even without an event.
    std::optional<TClock::time_point> WaitUntil(TClock::time_point now) const {
        if (FEnded || FBlocking)
            return std::nullopt; // a blocking one wakes the loop when it ends
        TClock::time_point until = FEnd;
        if (FFd >= 0 && now < FLookAt)
            until = std::min(until, FLookAt);
        if (FStep == TStep::Connect && FNextAddress < FAddresses.size())
            until = std::min(until, FShareEnd);
        return until;
    }

    // As far as it goes without waiting; revents: what poll saw on the socket.
    void Advance(short revents) {
        if (FEnded)
            return;
        if (FBlocking) {
            if (FBlocking->Done.load(std::memory_order_acquire))
                BlockingEnded();
            return;
        }
        if (TClock::now() >= FEnd) {
            Finish();
            return;
        }
        switch (FStep) {
        case TStep::Resolve:
            if (revents)
                Resolved();
            break;
        case TStep::Connect:
            if (revents)
                Connected(revents);
            else if (TClock::now() >= FShareEnd)
                ConnectNext(); // this address had its share
            break;
        case TStep::Send:
            if (revents)
                Send();
            break;
        case TStep::Receive:
            if (revents)
                Receive();
            break;
        case TStep::Password:
            PasswordKnown();
            break;
        }
    }

private:
    enum class TStep { Resolve, Connect, Send, Receive, Password };

    // A question on a thread of its own with the commands' client, for what
    // this loop does not speak: TLS.
    struct TBlocking {
        TCutOff CutOff;
        THttpOutcome Outcome;
        std::atomic<bool> Done{false};
        std::thread Thread;
    };

    void Finish() {
        CloseSocket();
        FEnded = true;
    }

    void CloseSocket() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    // The first request to the current target: with credentials where the
    // login knows the challenge, and only to the command's own origin.
    void StartHop() {
        if (FTarget.scheme == "https") {
            // Not the origin the login belongs to: asked without it.
            StartBlocking(FHops == 0 ? &FLogin : nullptr);
            return;
        }
        if (FTarget.scheme != "http") {
            Finish();
            return;
        }
        // A redirect elsewhere gets no credentials, nor answers a challenge.
        FRound.reset();
        FAuthorization.clear();
        if (!FState.User.isEmpty() && Origin(FTarget) == FOrigin) {
            FRound.emplace(FLogin, FState, FGeneration, FTarget, FDigestKey);
            std::variant<QByteArray, QString> first = FRound->First();
            if (std::holds_alternative<QString>(first)) {
                Finish();
                return;
            }
            FAuthorization = std::get<QByteArray>(std::move(first));
        }
        StartExchange();
    }

    void StartExchange() {
        FRequest = "GET " + FTarget.target + " HTTP/1.1\r\nHost: " + FTarget.HostHeader() +
                   "\r\nConnection: close\r\n";
        if (!FAuthorization.isEmpty())
            FRequest += "Authorization: " + FAuthorization + "\r\n";
        FRequest += "\r\n";
        FParser = {};
        FStatus = 0;
        FHead = {};
        const QByteArray hostPort = FTarget.HostPort();
        const in_port_t port = in_port_t(hostPort.sliced(hostPort.lastIndexOf(':') + 1).toUInt());
        FAddresses.clear();
        FNextAddress = 0;
        if (const std::optional<TSocketAddress> numeric = NumericAddress(FTarget, port)) {
            FAddresses.push_back(*numeric);
            ConnectNext();
            return;
        }
        // One for another name must end first; one for this name is taken over.
        if (FLookup && (FLookup->name != FTarget.host || FLookup->port != port)) {
            FLookupFor = std::nullopt;
        } else {
            if (!FLookup)
                FLookup = StartLookup(FTarget.host, port);
            if (!FLookup) {
                Finish();
                return;
            }
            FLookupFor = port;
        }
        Wait(TStep::Resolve, POLLIN);
    }

    void Resolved() {
        if (!FLookupFor) {
            // The other name's lookup has ended: now this one's.
            FLookup.reset();
            StartExchange();
            return;
        }
        const std::shared_ptr<THostLookup> lookup = std::move(FLookup);
        {
            std::lock_guard locked(lookup->lock);
            if (lookup->done)
                FAddresses = std::move(lookup->addresses);
        }
        if (FAddresses.empty()) {
            Finish();
            return;
        }
        ConnectNext();
    }

    // The next address, with its share of the time left; past the last one
    // the question has failed.
    void ConnectNext() {
        CloseSocket();
        FSent = 0;
        while (FNextAddress < FAddresses.size()) {
            const TClock::time_point now = TClock::now();
            FShareEnd = now + (FEnd - now) / long(FAddresses.size() - FNextAddress);
            const TSocketAddress &address = FAddresses[FNextAddress++];
            FLookAt = now + kGather;
            FFd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (FFd < 0)
                continue;
            if (connect(FFd, reinterpret_cast<const sockaddr *>(&address.storage),
                        address.length) == 0) {
                Send();
                return;
            }
            if (errno != EINPROGRESS && errno != EINTR) {
                CloseSocket();
                continue;
            }
            // On loopback and near cameras the connection is up at once.
            const ssize_t went =
                send(FFd, FRequest.constData(), size_t(FRequest.size()), MSG_NOSIGNAL);
            if (went >= 0) {
                FSent = went;
                Send();
                return;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                Wait(TStep::Connect, POLLOUT);
                return;
            }
            CloseSocket();
        }
        Finish();
    }

    void Wait(TStep step, short events) {
        FStep = step;
        FEvents = events;
    }

    void Connected(short revents) {
        int error = 0;
        socklen_t length = sizeof error;
        if ((revents & (POLLERR | POLLHUP)) &&
            getsockopt(FFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            ConnectNext();
            return;
        }
        Send();
    }

    void Send() {
        while (FSent < FRequest.size()) {
            const ssize_t went = send(FFd, FRequest.constData() + FSent,
                                      size_t(FRequest.size() - FSent), MSG_NOSIGNAL);
            if (went >= 0) {
                FSent += went;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                Wait(TStep::Send, POLLOUT);
                return;
            } else {
                Finish();
                return;
            }
        }
        // The reply cannot be there yet: wait before the first read.
        Wait(TStep::Receive, POLLIN);
    }

    void Receive() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = recv(FFd, buffer, sizeof buffer, 0);
            if (got > 0) {
                if (Take(QByteArrayView(buffer, got), false))
                    return;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            if (got == 0 && Take({}, true))
                return;
            Finish();
            return;
        }
    }

    // The bytes the parser takes, event by event (closed: the peer has
    // ended); true once the reply is decided.
    bool Take(QByteArrayView bytes, bool closed) {
        for (;;) {
            const THttpReplyParser::TStep step = closed ? FParser.Finish() : FParser.Feed(bytes);
            FAnswered = FAnswered || FParser.Answered();
            bytes = bytes.sliced(step.Taken);
            switch (step.Event) {
            case THttpReplyParser::TEvent::More:
                return false;
            case THttpReplyParser::TEvent::Status:
                FStatus = FParser.Status();
                ReadWhatIsNeeded(FParser, FRound.has_value(), std::nullopt);
                break;
            case THttpReplyParser::TEvent::Head:
                FHead = FParser.Head();
                break;
            case THttpReplyParser::TEvent::Body: // not asked for
                break;
            case THttpReplyParser::TEvent::End:
                Replied();
                return true;
            case THttpReplyParser::TEvent::Failed:
                Finish();
                return true;
            }
        }
    }

    void Replied() {
        CloseSocket();
        if (FStatus == 401 && FRound)
            Answer(false);
        else
            Final();
    }

    // The login's answer to the 401 just read. passwordTold: the password
    // has come since the 401; before, one not known yet is waited for.
    void Answer(bool passwordTold) {
        std::variant<QByteArray, TLoginEnd, QString> next =
            FRound->Answer(FHead, TClock::now(), nullptr);
        if (std::holds_alternative<QString>(next)) {
            Finish();
            return;
        }
        if (const auto *ended = std::get_if<TLoginEnd>(&next)) {
            if (!passwordTold && !ended->Refused && !ended->Unanswered && !FState.Password) {
                // The keyring has not told it yet: the camera's login wakes the loop.
                Wait(TStep::Password, 0);
                return;
            }
            FRefused = ended->Refused;
            FUnsupported = ended->Unsupported;
            Finish();
            return;
        }
        FAuthorization = std::get<QByteArray>(std::move(next));
        StartExchange();
    }

    void PasswordKnown() {
        if (FLogin.State().Password)
            Answer(true);
    }

    // The reply that ends this target's exchanges: a success, a redirect
    // followed, or any other answer.
    void Final() {
        if (FStatus == 200) {
            FSucceeded = true;
            Finish();
            return;
        }
        if (!IsRedirect(FStatus) || FHead.Location.isEmpty() || ++FHops > kMaxRedirects) {
            Finish();
            return;
        }
        std::optional<THttpUrl> next = RedirectUrl(FTarget, FHead.Location);
        if (!next) {
            Finish();
            return;
        }
        FTarget = std::move(*next);
        StartHop();
    }

    void StartBlocking(const TCameraLogin *login) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(FEnd - TClock::now());
        if (left <= 0ms) {
            Finish();
            return;
        }
        QByteArray target = FTarget.scheme + "://" + FTarget.host;
        if (!FTarget.zone.isEmpty())
            target.insert(target.size() - 1, "%25" + FTarget.zone);
        if (!FTarget.port.isEmpty())
            target += ':' + FTarget.port;
        const QString url = FHops == 0 ? FUrl : QString::fromUtf8(target + FTarget.target);
        auto blocking = std::make_unique<TBlocking>();
        try {
            blocking->Thread = std::thread([state = blocking.get(), url, login, left, this] {
                THttpClient client(&state->CutOff, login);
                state->Outcome = client.Get(url, left);
                state->Done.store(true, std::memory_order_release);
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
            });
        } catch (const std::system_error &) {
            Finish();
            return;
        }
        FBlocking = std::move(blocking);
    }

    void BlockingEnded() {
        FBlocking->Thread.join();
        const THttpOutcome &outcome = FBlocking->Outcome;
        FAnswered = FAnswered || outcome.answered;
        FRefused = outcome.refused;
        FUnsupported = outcome.unsupported;
        FSucceeded = !outcome.error;
        FBlocking.reset();
        Finish();
    }

    const quint64 FSerial;
    const QString FUrl;
    const TCameraLogin &FLogin;
    const int FWake;
    const TClock::time_point FEnd;
    THttpUrl FTarget;
    TCameraLogin::TState FState;
    quint64 FGeneration = 0;
    QByteArray FOrigin;
    int FHops = 0;
    // The current target's exchanges.
    std::optional<TDigestKey> FDigestKey; // before the round that refers to it
    std::optional<TLoginRound> FRound;    // where credentials may go
    QByteArray FAuthorization;            // of the request on the wire, empty for none
    // The exchange on the wire.
    std::shared_ptr<THostLookup> FLookup; // under way, or the one a question before left
    std::optional<in_port_t> FLookupFor;  // nullopt: FLookup is another name's, waited for
    std::vector<TSocketAddress> FAddresses;
    size_t FNextAddress = 0;
    TClock::time_point FShareEnd; // of the address being connected to
    int FFd = -1;
    TClock::time_point FLookAt; // before it the socket is not polled
    TStep FStep = TStep::Connect;
    short FEvents = 0;
    QByteArray FRequest;
    qsizetype FSent = 0;
    THttpReplyParser FParser;
    int FStatus = 0;
    THttpReplyHead FHead;
    std::unique_ptr<TBlocking> FBlocking;
    // What the link is told.
    bool FEnded = false;
    bool FAnswered = false;
    bool FSucceeded = false;
    bool FRefused = false;
    bool FUnsupported = false;
};

std::shared_ptr<TLinkQuestions> TLinkQuestions::Shared() {
    static std::mutex lock;
    static std::weak_ptr<TLinkQuestions> shared;
    std::lock_guard locked(lock);
    std::shared_ptr<TLinkQuestions> questions = shared.lock();
    if (!questions) {
        questions = std::make_shared<TLinkQuestions>();
        shared = questions;
    }
    return questions;
}

TLinkQuestions::TLinkQuestions()
    : FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (FWake < 0)
        throw std::system_error(errno, std::system_category(), "eventfd");
    FThread = std::thread([this] { Run(); });
    pthread_setname_np(FThread.native_handle(), "linkquestions");
}

TLinkQuestions::~TLinkQuestions() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    Wake();
    FThread.join();
    FAsked.clear();
    ::close(FWake);
}

void TLinkQuestions::Add(TCamera *camera) {
    {
        std::lock_guard lock(FLock);
        FAsked.push_back({camera, nullptr, nullptr});
    }
    Wake();
}

void TLinkQuestions::Remove(TCamera *camera) {
    std::lock_guard lock(FLock);
    // The question in flight ends with its entry: a blocking one is joined here.
    std::erase_if(FAsked, [camera](const TAsked &asked) { return asked.Camera == camera; });
}

void TLinkQuestions::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
}

void TLinkQuestions::Run() {
    std::vector<pollfd> fds;
    std::vector<quint64> serials; // of the question behind each of fds after the first
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard lock(FLock);
            if (FStopping)
                return;
            Turn(fds, serials, timeoutMs);
        }
        if (poll(fds.data(), nfds_t(fds.size()), timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t woken = 0;
            [[maybe_unused]] const ssize_t got = read(FWake, &woken, sizeof woken);
        }
    }
}

void TLinkQuestions::Turn(std::vector<pollfd> &fds, std::vector<quint64> &serials, int &timeoutMs) {
    std::optional<TClock::time_point> wake;
    const auto wakeAt = [&wake](TClock::time_point at) {
        wake = wake ? std::min(*wake, at) : at;
    };
    for (TAsked &asked : FAsked) {
        if (asked.Question) {
            short revents = 0;
            for (size_t i = 0; i < serials.size(); ++i) {
                if (serials[i] == asked.Question->Serial())
                    revents = fds[i + 1].revents;
            }
            asked.Question->Advance(revents);
        }
        for (;;) {
            if (asked.Question && asked.Question->Ended()) {
                asked.Camera->AddProbeOutcome(asked.Question->Url(), asked.Question->Outcome());
                asked.Lookup = asked.Question->TakeLookup();
                asked.Question.reset();
            }
            if (asked.Question)
                break;
            // After a question the camera's next one is seconds away.
            const TCamera::TProbeTurn turn = asked.Camera->NextProbe();
            if (turn.Url.isEmpty()) {
                if (turn.At)
                    wakeAt(*turn.At);
                break;
            }
            asked.Question = std::make_unique<TQuestion>(++FSerial, turn.Url, asked.Camera->Login(),
                                                         FWake, TClock::now() + kQuestionLimit,
                                                         std::move(asked.Lookup));
        }
    }
    fds.assign(1, {FWake, POLLIN, 0});
    serials.clear();
    const TClock::time_point now = TClock::now();
    for (const TAsked &asked : FAsked) {
        if (!asked.Question)
            continue;
        if (const pollfd polled = asked.Question->Poll(now); polled.fd >= 0) {
            fds.push_back(polled);
            serials.push_back(asked.Question->Serial());
        }
        if (const std::optional<TClock::time_point> until = asked.Question->WaitUntil(now))
            wakeAt(*until);
    }
    if (wake) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - TClock::now());
        timeoutMs = int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
    }
}
