#include "cameralogin.h"

#include "cutoff.h"
#include "httpurl.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

using TClock = std::chrono::steady_clock;

namespace {
QByteArray Origin(const THttpUrl &url) {
    return url.scheme + "://" + url.HostPort();
}

// A copy that shares no bytes with the original: the copies go to other
// threads, and Qt's sharing happens inside its library, where
// ThreadSanitizer sees no order.
QByteArray Own(const QByteArray &bytes) {
    return QByteArray(bytes.constData(), bytes.size());
}

// The same challenge, whether or not it says the nonce before was stale.
bool SameChallenge(const THttpChallenge &one, const THttpChallenge &other) {
    const auto fresh = [](const THttpChallenge &challenge) {
        THttpChallenge without = challenge;
        without.Params.removeIf([](const auto &param) { return param.first == "stale"; });
        return without;
    };
    return fresh(one) == fresh(other);
}

TCameraLogin::TAnswer Own(const TCameraLogin::TAnswer &answer) {
    TCameraLogin::TAnswer copy{answer.Method, {}, answer.Count};
    copy.Challenge.Scheme = Own(answer.Challenge.Scheme);
    copy.Challenge.Token68 = Own(answer.Challenge.Token68);
    for (const auto &[name, value] : answer.Challenge.Params)
        copy.Challenge.Params.append({Own(name), Own(value)});
    return copy;
}
} // namespace

TCameraLogin::TCameraLogin()
    : FKnown(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TCameraLogin::~TCameraLogin() {
    if (FKnown >= 0)
        ::close(FKnown);
}

void TCameraLogin::SetUser(const QString &user) {
    std::lock_guard lock(FLock);
    if (user == FState.User)
        return;
    FState.User = user;
    FState.Password.reset();
    ++FState.Generation;
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t got = read(FKnown, &drained, sizeof drained);
}

void TCameraLogin::SetPassword(const QString &password) {
    std::lock_guard lock(FLock);
    if (FState.Password == password)
        return;
    // What was learnt of the challenges still holds: the next answer uses it.
    FState.Password = password;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FKnown, &one, sizeof one);
}

void TCameraLogin::Forget() {
    std::lock_guard lock(FLock);
    ++FState.Generation;
}

TCameraLogin::TState TCameraLogin::State() const {
    std::lock_guard lock(FLock);
    return FState;
}

void TCameraLogin::DropStale() const {
    if (FLearntGeneration == FState.Generation)
        return;
    FLearnt.clear();
    FLearntGeneration = FState.Generation;
}

std::optional<TCameraLogin::TAnswer> TCameraLogin::NextAnswer(const THttpUrl &url,
                                                              quint64 generation) const {
    std::lock_guard lock(FLock);
    DropStale();
    const auto learnt = FLearnt.find(Origin(url));
    if (generation != FState.Generation || learnt == FLearnt.end())
        return std::nullopt;
    // Learnt before the host offered Digest: not sent in the clear any more.
    if (learnt->Method == TAuthMethod::Basic && url.scheme == "http" &&
        FDigestHosts.contains(url.host.toLower()))
        return std::nullopt;
    ++learnt->Count;
    return Own(*learnt);
}

TCameraLogin::TAnswer TCameraLogin::Learn(const THttpUrl &url, quint64 generation,
                                          TAuthMethod method,
                                          const THttpChallenge &challenge) const {
    std::lock_guard lock(FLock);
    DropStale();
    if (generation != FState.Generation)
        return Own(TAnswer{method, challenge, 1});
    TAnswer &learnt = FLearnt[Own(Origin(url))];
    if (learnt.Method != method || !SameChallenge(learnt.Challenge, challenge) || learnt.Count == 0)
        learnt = Own(TAnswer{method, challenge, 0});
    ++learnt.Count;
    return Own(learnt);
}

void TCameraLogin::Unlearn(const THttpUrl &url, quint64 generation) const {
    std::lock_guard lock(FLock);
    DropStale();
    if (generation == FState.Generation)
        FLearnt.remove(Origin(url));
}

void TCameraLogin::DigestOffered(const THttpUrl &url) const {
    std::lock_guard lock(FLock);
    FDigestHosts.insert(Own(url.host.toLower()));
}

bool TCameraLogin::HasOfferedDigest(const THttpUrl &url) const {
    std::lock_guard lock(FLock);
    return FDigestHosts.contains(url.host.toLower());
}

TCameraLogin::TState TCameraLogin::WaitForPassword(TClock::time_point until,
                                                   const TCutOff *cutOff) const {
    for (;;) {
        TState state = State();
        const std::optional<TClock::time_point> cut = cutOff ? cutOff->At() : std::nullopt;
        const TClock::time_point limit = cut ? std::min(until, *cut) : until;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - TClock::now());
        if (state.Password || left.count() <= 0)
            return state;
        pollfd fds[2] = {{FKnown, POLLIN, 0}, {cutOff ? cutOff->WakeFd() : -1, POLLIN, 0}};
        if (poll(fds, cut ? 1 : 2, int(left.count())) < 0 && errno != EINTR)
            return state;
    }
}
