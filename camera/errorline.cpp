#include "errorline.h"

#include <atomic>

namespace {
// Set on the test's thread, read on the worker's.
std::atomic<TErrorClock> gErrorClock{nullptr};
} // namespace

void SetErrorClock(TErrorClock clock) {
    gErrorClock.store(clock);
}

QTime ErrorClockNow() {
    const TErrorClock clock = gErrorClock.load();
    return clock ? clock() : QTime::currentTime();
}

QString ErrorLine(const QTime &time, const QString &message) {
    return time.toString(u"hh:mm:ss") + u' ' + message;
}
