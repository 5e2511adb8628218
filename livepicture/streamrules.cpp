#include "streamrules.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

std::optional<TStreamAddress> CheckStreamAddress(const QString &address, const QString &user,
                                                 const QString &password) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    TStreamAddress result;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"rtsp"_s) {
        // rtp and udp: the demuxer's own layers, even with the media over tcp.
        result.ProtocolWhitelist = "rtsp,rtp,udp,tcp";
    } else if (scheme == u"http"_s) {
        result.ProtocolWhitelist = "http,tcp";
        result.Polled = true;
    } else if (scheme == u"https"_s) {
        result.ProtocolWhitelist = "https,tls,tcp";
        result.Polled = true;
    } else {
        return std::nullopt;
    }
    url.setUserInfo({});
    if (!user.isEmpty()) {
        url.setUserName(user, QUrl::DecodedMode);
        url.setPassword(password, QUrl::DecodedMode);
    }
    result.Url = url.toEncoded();
    return result;
}

QByteArray WithoutCredentials(QByteArray line) {
    // Up to the last '@' before the path: a password may hold an '@' of its own.
    static const QRegularExpression userInfo(u"([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s]*@"_s);
    return QString::fromUtf8(line).replace(userInfo, u"\\1"_s).toUtf8();
}

std::chrono::milliseconds ReconnectDelay(int failures) {
    using namespace std::chrono_literals;
    const int exponent = std::clamp(failures, 0, 4);
    return std::min<std::chrono::milliseconds>(1s * (1 << exponent), 10s);
}

TLogThrottle::TTaken TLogThrottle::Take(TClock::time_point now) {
    using namespace std::chrono_literals;
    TTaken taken;
    if (!FMinute || now - *FMinute >= 1min) {
        taken.Withheld = std::exchange(FWithheld, 0);
        FMinute = now;
        FPrinted = 0;
    }
    taken.Print = FPrinted < kLinesPerMinute;
    if (taken.Print)
        ++FPrinted;
    else
        ++FWithheld;
    return taken;
}

QSize FittedFrameSize(const QSize &source, const QSize &target) {
    if (target.isEmpty() || source.isEmpty())
        return source;
    return source.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
