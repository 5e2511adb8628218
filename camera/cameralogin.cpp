#include "cameralogin.h"

#include "cutoff.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

using TClock = std::chrono::steady_clock;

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
