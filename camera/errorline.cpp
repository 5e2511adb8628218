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

QString ShownText(QByteArrayView bytes) {
    constexpr qsizetype kShown = 200;
    const QString text = QString::fromUtf8(bytes);
    QString shown;
    for (const QChar c : text) {
        if (shown.size() >= kShown)
            return shown.first(kShown) + u'\u2026';
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            shown += u"\\x" + QString::number(code, 16).rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown.size() > kShown ? shown.first(kShown) + u'\u2026' : shown;
}
