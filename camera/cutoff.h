#pragma once

#include <atomic>
#include <chrono>
#include <optional>

// A moment after which nothing more may be sent, set once by another thread.
// Setting it wakes whoever polls WakeFd(), so a wait in progress can shorten.
class TCutOff {
public:
    using TClock = std::chrono::steady_clock;

    TCutOff();
    ~TCutOff();
    TCutOff(const TCutOff &) = delete;
    TCutOff &operator=(const TCutOff &) = delete;

    void Set(TClock::time_point at);
    std::optional<TClock::time_point> At() const;
    bool Passed() const;
    int WakeFd() const { return FWake; } // readable once set

private:
    static constexpr TClock::rep kUnset = TClock::duration::max().count();
    std::atomic<TClock::rep> FAt{kUnset};
    const int FWake;
};
