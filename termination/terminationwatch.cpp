#include "terminationwatch.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which does only what is safe in one.
std::atomic<int> HandlerPipe{-1};

extern "C" void WriteSignal(int signal) {
    const int saved = errno;
    // The first signal is ours; the next ends the process, should ending
    // the ordinary way hang.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int each : kSignals)
        sigaction(each, &fallback, nullptr);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written =
        write(HandlerPipe.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}
} // namespace

TTerminationWatch::TTerminationWatch(std::function<void()> onSignal, QObject *parent)
    : QObject(parent)
    , FOnSignal(std::move(onSignal)) {
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without it the signals end the process as they always would.
        qWarning("Termination signals are not watched: %s", std::strerror(errno));
        return;
    }
    HandlerPipe.store(FPipe[1]);
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationWatch::Signalled);
    struct sigaction action = {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    for (const int each : kSignals)
        sigaddset(&action.sa_mask, each);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &FEarlier[i]);
}

TTerminationWatch::~TTerminationWatch() {
    if (!FNotifier)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &FEarlier[i], nullptr);
    HandlerPipe.store(-1);
    delete FNotifier; // before the descriptor it watches closes
    close(FPipe[0]);
    close(FPipe[1]);
}

void TTerminationWatch::Signalled() {
    char bytes[16];
    while (read(FPipe[0], bytes, sizeof bytes) > 0) {
    }
    FOnSignal();
}
