#include "cutoff.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

TCutOff::TCutOff()
    : FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TCutOff::~TCutOff() {
    if (FWake >= 0)
        ::close(FWake);
}

void TCutOff::Set(TClock::time_point at) {
    FAt.store(at.time_since_epoch().count());
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
}

std::optional<TCutOff::TClock::time_point> TCutOff::At() const {
    const TClock::rep at = FAt.load();
    if (at == kUnset)
        return std::nullopt;
    return TClock::time_point(TClock::duration(at));
}

bool TCutOff::Passed() const {
    const std::optional<TClock::time_point> at = At();
    return at && TClock::now() >= *at;
}
