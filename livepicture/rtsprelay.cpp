#include "rtsprelay.h"
#include "challenge.h"
#include "credentials.h"
#include "rtspframing.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// A redirect within the camera is followed this often on one stream.
constexpr int kMaxRedirects = 4;
// What waits to be written either way before the other side is read again.
constexpr qsizetype kMaxQueued = 1024 * 1024;
// The size of the receive buffer ReadSome keeps on Run's stack.
constexpr qsizetype kReadSize = 64 * 1024;

// Fills words 32-bit values from the system generator and gives them as lowercase hex, 8 digits
// each, so RandomHex(4) is 32 digits.
QByteArray RandomHex(int words) {
    QList<quint32> random(words);
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    return QByteArray(reinterpret_cast<const char *>(random.data()),
                      random.size() * qsizetype(sizeof(quint32)))
        .toHex();
}

// Leaves fd at -1, so EndConnection and the destructor can both call this on the same socket.
void CloseSocket(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void NoDelay(int fd) {
    // Small replies and frames go on at once, never held for a later one.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// rtsp://host[:port] of an address, as it was written.
QByteArray OriginPrefix(const QUrl &url) {
    return url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                         QUrl::RemoveFragment);
}

QByteArray PathAndQuery(const QUrl &url) {
    // For the same address, /live?x.
    return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
}

bool SameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host() == b.host() &&
           a.port(554) == b.port(554);
}

// The remainder of uri after prefix, when uri is prefix or goes on with a path or query.
std::optional<QByteArrayView> AfterPrefix(QByteArrayView uri, QByteArrayView prefix) {
    if (!uri.startsWith(prefix))
        return std::nullopt;
    const QByteArrayView rest = uri.sliced(prefix.size());
    if (!rest.isEmpty() && rest.front() != '/' && rest.front() != '?')
        return std::nullopt;
    return rest;
}

} // namespace

struct TRtspRelay::TSession {
    QUrl Camera;
    // The camera's origin, which a relay URI's prefix is replaced by.
    QByteArray CameraPrefix;
    QByteArray RelayPrefix;
    QString User;
    QString Password;
    // The camera's last challenge, and how many requests answered it.
    struct TRemembered {
        TAuthMethod Method;
        THttpChallenge Challenge;
        // The digest request count, raised by one for each request that carries this challenge's
        // answer.
        quint32 Count = 0;
    };
    // Remembered and Redirects are not reset by EndConnection, so the next connection's first
    // request carries Authorization at once, and redirects count over the relay's whole life.
    std::optional<TRemembered> Remembered;
    int Redirects = 0;

    // One connection of FFmpeg's, and the camera's behind it.
    int Ffmpeg = -1;
    int CameraSocket = -1;
    // Set once a request on this connection has named RelayPrefix.
    bool Validated = false;
    TRtspFraming FromFfmpeg;
    TRtspFraming FromCamera;
    QByteArray ToFfmpeg;
    QByteArray ToCamera;
    // The request the camera answers next, as sent without credentials, and
    // whether a challenge was answered for it already.
    std::optional<TRtspMessage> Pending;
    bool PendingRetried = false;

    // Replacing both framings also clears any failure one of them held.
    void EndConnection() {
        CloseSocket(Ffmpeg);
        CloseSocket(CameraSocket);
        Validated = false;
        FromFfmpeg = {};
        FromCamera = {};
        ToFfmpeg.clear();
        ToCamera.clear();
        Pending.reset();
        PendingRetried = false;
    }

    std::optional<QByteArray> Authorization(const TRtspMessage &request) {
        if (!Remembered)
            return std::nullopt;
        std::variant<QByteArray, QString> made;
        // Basic is the same every time. Digest counts the request and gives a fresh 32-digit
        // random value.
        if (Remembered->Method == TAuthMethod::Basic) {
            made = BasicAuthorization(User, Password);
        } else {
            ++Remembered->Count;
            made =
                DigestAuthorization(Remembered->Method, Remembered->Challenge, User, Password,
                                    {request.Method, request.Uri, Remembered->Count, RandomHex(4)});
        }
        // When the result is not bytes, the request goes on without Authorization.
        if (const auto *value = std::get_if<QByteArray>(&made))
            return *value;
        return std::nullopt;
    }

    void SendToCamera(TRtspMessage request, const std::optional<QByteArray> &authorization) {
        // SetHeader replaces any Authorization already there and drops further ones.
        if (authorization)
            request.SetHeader("Authorization", *authorization);
        ToCamera += request.Serialized();
    }

    // false: the connection is not FFmpeg's own and ends.
    bool FromFfmpegMessage(TRtspMessage message) {
        // Frames and replies from FFmpeg go on as they came, but only on a validated connection.
        if (message.Kind != TRtspMessage::Request) {
            ToCamera += message.Bytes;
            return Validated;
        }
        const std::optional<QByteArrayView> rest = AfterPrefix(message.Uri, RelayPrefix);
        // The first request must name the prefix. Later requests that do not name it go on with
        // their URI as FFmpeg wrote it.
        if (!Validated && !rest)
            return false;
        Validated = true;
        if (rest) {
            message.Uri = CameraPrefix + rest->toByteArray();
            // The start line is rebuilt with RTSP/1.0, whatever version FFmpeg wrote.
            message.StartLine = message.Method + ' ' + message.Uri + " RTSP/1.0";
        }
        // FFmpeg is given no login; nothing of its own goes on.
        message.Headers.removeIf(
            [](const QByteArray &line) { return line.toLower().startsWith("authorization:"); });
        // Kept without Authorization, so a retry after a challenge is signed afresh.
        Pending = message;
        PendingRetried = false;
        SendToCamera(std::move(message), Authorization(*Pending));
        return true;
    }

    // A challenge answered with the login: the reply goes no further.
    bool AnsweredChallenge(const TRtspMessage &reply) {
        // A request is answered at most once; with no user, or on a second 401, the reply goes on
        // to FFmpeg.
        if (reply.Status != 401 || !Pending || PendingRetried || User.isEmpty())
            return false;
        QList<THttpChallenge> challenges;
        for (const QByteArray &field : reply.Values("WWW-Authenticate")) {
            const auto parsed = ParseChallenges(field);
            if (const auto *list = std::get_if<QList<THttpChallenge>>(&parsed))
                challenges += *list;
        }
        // All challenges of every WWW-Authenticate field are weighed together, and the one
        // StrongestChallenge picks is used.
        const auto strongest = StrongestChallenge(challenges);
        if (!strongest)
            return false;
        Remembered = TRemembered{strongest->first, strongest->second};
        const std::optional<QByteArray> authorization = Authorization(*Pending);
        // When no answer can be made, the challenge is forgotten, so later requests go without
        // Authorization and the 401 reaches FFmpeg.
        if (!authorization) {
            Remembered.reset();
            return false;
        }
        PendingRetried = true;
        SendToCamera(*Pending, authorization);
        return true;
    }

    // nullopt: goes on; a verdict ends the connection.
    std::optional<TRelayVerdict> FromCameraMessage(TRtspMessage message) {
        // Frames and requests from the camera go on to FFmpeg unchanged.
        if (message.Kind != TRtspMessage::Reply) {
            ToFfmpeg += message.Bytes;
            return std::nullopt;
        }
        if (AnsweredChallenge(message))
            return std::nullopt;
        // Any other reply settles the pending request.
        Pending.reset();
        const QList<QByteArray> locations = message.Values("Location");
        // Only a 3xx with a Location is treated as a redirect, and only its first Location is
        // used.
        if (message.Status >= 300 && message.Status < 400 && !locations.isEmpty()) {
            const QUrl target(QString::fromUtf8(locations.front()), QUrl::StrictMode);
            // Another scheme, host or port is refused. The target is shown without user info, and
            // one that does not parse is cut to 200 bytes.
            if (!target.isValid() || !SameOrigin(target, Camera))
                return TRelayVerdict{
                    TPictureState::Refused, TPictureState::NotAllowed,
                    u"Redirected to %1, another host than the camera's: not followed"_s.arg(
                        QString::fromUtf8(target.isValid() ? target.toEncoded(QUrl::RemoveUserInfo)
                                                           : locations.front().left(200)))};
            if (++Redirects > kMaxRedirects)
                return TRelayVerdict{TPictureState::Refused, TPictureState::NotAllowed,
                                     u"More than %1 redirects"_s.arg(kMaxRedirects)};
            // Pointed back at the relay, so FFmpeg's next request comes here again and is sent to
            // the camera's new path.
            message.SetHeader("Location", RelayPrefix + PathAndQuery(target));
            ToFfmpeg += message.Serialized();
            return std::nullopt;
        }
        ToFfmpeg += message.Bytes;
        return std::nullopt;
    }
};

std::unique_ptr<TRtspRelay> TRtspRelay::Start(const QUrl &camera, const QString &user,
                                              const QString &password, QString *error) {
    std::unique_ptr<TRtspRelay> relay(new TRtspRelay);
    relay->FListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    relay->FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, on port 0 so the system picks a free port; getsockname reads back which one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (relay->FListener < 0 || relay->FWake < 0 ||
        bind(relay->FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(relay->FListener, 4) != 0 ||
        getsockname(relay->FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        // The destructor closes whatever was opened; there is no thread yet to join.
        return nullptr;
    }
    auto session = std::make_unique<TSession>();
    session->Camera = camera;
    session->CameraPrefix = OriginPrefix(camera);
    // A path no other program on this machine can guess: a connection
    // whose first request does not name it is not FFmpeg's, and ends.
    session->RelayPrefix =
        "rtsp://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) + '/' + RandomHex(4);
    session->User = user;
    session->Password = password;
    // What FFmpeg opens: the relay prefix with the camera's path and query.
    relay->FUrl = session->RelayPrefix + PathAndQuery(camera);
    relay->FSession = std::move(session);
    // Started last, once FSession is in place for Run.
    relay->FThread = std::thread(&TRtspRelay::Run, relay.get());
    return relay;
}

TRtspRelay::~TRtspRelay() {
    // The eventfd write wakes Run's poll, or WaitFor in ConnectTo.
    FStopping = true;
    if (FWake >= 0) {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
    }
    // Joined before the sockets close, so Run no longer touches them.
    if (FThread.joinable())
        FThread.join();
    if (FSession)
        FSession->EndConnection();
    CloseSocket(FListener);
    CloseSocket(FWake);
}

std::optional<TRelayVerdict> TRtspRelay::Verdict() const {
    std::lock_guard lock(FMutex);
    return FVerdict;
}

namespace {

// Waits for fd to be ready as asked; false when stopped.
bool WaitFor(int fd, short events, int wake) {
    // The wake descriptor comes first. Any poll failure but EINTR gives false, and so does a wake
    // that comes with fd ready as well.
    pollfd fds[] = {{wake, POLLIN, 0}, {fd, events, 0}};
    while (poll(fds, 2, -1) < 0)
        if (errno != EINTR)
            return false;
    return !(fds[0].revents & POLLIN);
}

// A connection to the camera, or the words of why there is none.
std::variant<int, QString> ConnectTo(const QUrl &camera, int wake) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV, since the port is always digits (554 when the address gives none).
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const QByteArray host = camera.host().toUtf8();
    const QByteArray port = QByteArray::number(camera.port(554));
    if (const int failure = getaddrinfo(host.constData(), port.constData(), &hints, &found))
        return QString::fromLocal8Bit(gai_strerror(failure));
    QString error;
    int connected = -1;
    // Tries each address until one connects; error keeps the words of the last failure.
    for (const addrinfo *at = found; at && connected < 0; at = at->ai_next) {
        int fd = socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        int status = connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        if (status == EINPROGRESS) {
            // Stopped: leaves the loop at once, and Run sees FStopping.
            if (!WaitFor(fd, POLLOUT, wake)) {
                close(fd);
                break;
            }
            socklen_t length = sizeof status;
            // SO_ERROR gives the result of the connect that was in progress.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
        }
        if (status == 0) {
            connected = fd;
        } else {
            error = QString::fromLocal8Bit(std::strerror(status));
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (connected >= 0)
        return connected;
    return error;
}

// Writes what it can of queued; false when the peer is gone.
bool WriteSome(int fd, QByteArray &queued) {
    // MSG_NOSIGNAL: a closed peer gives an error rather than SIGPIPE.
    const ssize_t written = send(fd, queued.constData(), size_t(queued.size()), MSG_NOSIGNAL);
    // Would-block counts as open; nothing leaves the queue.
    if (written < 0)
        return errno == EAGAIN || errno == EINTR;
    queued.remove(0, written);
    return true;
}

// Reads what came into framing; false when the peer is gone.
bool ReadSome(int fd, TRtspFraming &framing, std::optional<QString> &failure) {
    char buffer[kReadSize];
    const ssize_t read = recv(fd, buffer, sizeof buffer, 0);
    if (read < 0)
        return errno == EAGAIN || errno == EINTR;
    // Zero bytes: the peer closed the connection.
    if (read == 0)
        return false;
    // A framing failure is handed back apart from the result, so the caller decides whether it
    // becomes a verdict.
    failure = framing.Feed(QByteArrayView(buffer, read));
    return true;
}

} // namespace

void TRtspRelay::Run() {
    TSession &session = *FSession;
    // Only the first verdict is kept; later connections cannot overwrite it.
    const auto judge = [this](TRelayVerdict verdict) {
        std::lock_guard lock(FMutex);
        if (!FVerdict)
            FVerdict = std::move(verdict);
    };
    while (!FStopping) {
        // With no FFmpeg connection, waits for one. A failed accept leaves Ffmpeg at -1, so the
        // loop waits again.
        if (session.Ffmpeg < 0) {
            if (!WaitFor(FListener, POLLIN, FWake))
                return;
            session.Ffmpeg = accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (session.Ffmpeg >= 0)
                NoDelay(session.Ffmpeg);
            continue;
        }
        pollfd fds[3] = {{FWake, POLLIN, 0}, {session.Ffmpeg, 0, 0}, {session.CameraSocket, 0, 0}};
        // Holds back reading from one side once what waits for the other reaches 1 MiB, and the
        // other way round.
        if (session.ToCamera.size() < kMaxQueued)
            fds[1].events |= POLLIN;
        if (!session.ToFfmpeg.isEmpty())
            fds[1].events |= POLLOUT;
        if (session.ToFfmpeg.size() < kMaxQueued)
            fds[2].events |= POLLIN;
        if (!session.ToCamera.isEmpty())
            fds[2].events |= POLLOUT;
        // Before the camera is connected, CameraSocket is -1 and only two entries are polled.
        if (poll(fds, session.CameraSocket < 0 ? 2 : 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN)
            return;

        bool open = true;
        std::optional<QString> failure;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Bytes from FFmpeg that are not RTSP end the connection with no verdict.
            open = ReadSome(session.Ffmpeg, session.FromFfmpeg, failure) && !failure;
            while (open) {
                std::optional<TRtspMessage> message = session.FromFfmpeg.Take();
                if (!message)
                    break;
                open = session.FromFfmpegMessage(std::move(*message));
            }
            // FFmpeg's first request names the relay: only then is the camera asked.
            if (open && session.Validated && session.CameraSocket < 0) {
                // Blocks this thread during the lookup and connect; only the connect wait can be
                // woken.
                std::variant<int, QString> connected = ConnectTo(session.Camera, FWake);
                if (FStopping)
                    return;
                if (const auto *error = std::get_if<QString>(&connected)) {
                    // A camera that cannot be reached counts as lost, and the connection to FFmpeg
                    // ends.
                    judge({TPictureState::Lost, TPictureState::Ended, *error});
                    open = false;
                } else {
                    session.CameraSocket = std::get<int>(connected);
                    NoDelay(session.CameraSocket);
                }
            }
        }
        if (open && session.CameraSocket >= 0 && fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            open = ReadSome(session.CameraSocket, session.FromCamera, failure);
            if (failure) {
                // Bytes from the camera that are not RTSP, or that pass a bound, refuse the
                // stream.
                judge({TPictureState::Refused, TPictureState::Unreadable, *failure});
                open = false;
            }
            while (open) {
                std::optional<TRtspMessage> message = session.FromCamera.Take();
                if (!message)
                    break;
                if (std::optional<TRelayVerdict> verdict =
                        session.FromCameraMessage(std::move(*message))) {
                    judge(std::move(*verdict));
                    open = false;
                }
            }
        }
        // POLLOUT was asked for only when the queue had bytes before this round.
        if (open && fds[1].revents & POLLOUT)
            open = WriteSome(session.Ffmpeg, session.ToFfmpeg);
        if (open && session.CameraSocket >= 0 && fds[2].revents & POLLOUT)
            open = WriteSome(session.CameraSocket, session.ToCamera);
        if (!open) {
            // What either side said last still goes on: a TEARDOWN, say.
            WriteSome(session.Ffmpeg, session.ToFfmpeg);
            if (session.CameraSocket >= 0)
                WriteSome(session.CameraSocket, session.ToCamera);
            // Run then waits for FFmpeg's next connection; the remembered challenge and the
            // redirect count stay.
            session.EndConnection();
        }
    }
}
