#include "remoterules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent-decoding into UTF-8 text; plus: '+' stands for a blank.
std::optional<QString> Decoded(QByteArrayView encoded, bool plusIsBlank) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            bytes.append(plusIsBlank && c == '+' ? ' ' : c);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError() || std::any_of(text.begin(), text.end(), [](QChar ch) {
            return ch.unicode() < 0x20 || ch.unicode() == 0x7f;
        }))
        return std::nullopt;
    return text;
}

// The port part of a Host: digits as a server writes them, no sign, no zero first.
std::optional<quint16> PortOf(QByteArrayView digits) {
    bool ok = false;
    const uint port = digits.toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || QByteArray::number(port) != digits)
        return std::nullopt;
    return quint16(port);
}

QByteArray Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status < 300 ? "OK" : "Error";
    }
}

} // namespace

std::optional<TRequestTarget> SplitTarget(QByteArrayView target) {
    if (target.contains('#'))
        return std::nullopt;
    const qsizetype question = target.indexOf('?');
    const QByteArrayView path = question < 0 ? target : target.first(question);
    TRequestTarget split;
    std::optional<QString> decodedPath = Decoded(path, false);
    if (!decodedPath)
        return std::nullopt;
    split.Path = std::move(*decodedPath);
    if (question < 0)
        return split;
    QByteArrayView query = target.sliced(question + 1);
    while (!query.isEmpty()) {
        const qsizetype amp = query.indexOf('&');
        const QByteArrayView pair = amp < 0 ? query : query.first(amp);
        query = amp < 0 ? QByteArrayView() : query.sliced(amp + 1);
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        std::optional<QString> name = Decoded(equals < 0 ? pair : pair.first(equals), true);
        std::optional<QString> value =
            Decoded(equals < 0 ? QByteArrayView() : pair.sliced(equals + 1), true);
        if (!name || !value)
            return std::nullopt;
        split.Query.append({std::move(*name), std::move(*value)});
    }
    return split;
}

std::optional<QString> BelowApiPrefix(const QString &path) {
    const QLatin1StringView prefix(kApiPrefix);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString below = path.sliced(prefix.size());
    if (below.isEmpty())
        return u"/"_s;
    if (!below.startsWith(u'/'))
        return std::nullopt;
    return below;
}

bool HostAccepted(QByteArrayView host, const TAcceptedHosts &accepted) {
    QByteArrayView name;
    QByteArrayView port;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf("]:");
        if (close < 0)
            return false;
        name = host.sliced(1, close - 1);
        port = host.sliced(close + 2);
    } else {
        const qsizetype colon = host.lastIndexOf(':');
        if (colon < 0 || host.first(colon).contains(':'))
            return false;
        name = host.first(colon);
        port = host.sliced(colon + 1);
    }
    if (PortOf(port) != accepted.Port || name.isEmpty())
        return false;
    if (name.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QString text = QString::fromLatin1(name);
    QHostAddress address;
    if (!text.contains(u'%') && address.setAddress(text)) {
        const bool v6 = host.startsWith('[');
        // Only the form a browser sends: no "127.1", no IPv4 in brackets.
        if (v6 != (address.protocol() == QAbstractSocket::IPv6Protocol) ||
            (!v6 && address.toString() != text))
            return false;
        if (accepted.LoopbackOnly)
            return address == QHostAddress(QHostAddress::LocalHost) ||
                   address == QHostAddress(QHostAddress::LocalHostIPv6);
        return accepted.Addresses.contains(address);
    }
    return !accepted.LoopbackOnly && accepted.HostNames.contains(text, Qt::CaseInsensitive);
}

bool OriginAccepted(const THttpRequest &request, QByteArrayView host) {
    switch (request.HeaderCount("origin")) {
    case 0:
        return true;
    case 1:
        return request.Header("origin")->compare(QByteArray("http://" + host.toByteArray()),
                                                 Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

bool SameToken(QByteArrayView given, QByteArrayView token) {
    if (token.isEmpty())
        return false;
    uchar differs = given.size() != token.size();
    for (qsizetype i = 0; i < given.size(); ++i)
        differs |= uchar(given[i]) ^ uchar(token[i % token.size()]);
    return differs == 0;
}

TTokenFound CheckToken(const THttpRequest &request, TRequestTarget &target, QByteArrayView token) {
    bool given = false;
    bool wrong = false;
    for (const auto &[name, value] : request.Headers) {
        if (name != "authorization")
            continue;
        const qsizetype space = value.indexOf(' ');
        if (space < 0 || QByteArrayView(value).first(space).compare("Bearer", Qt::CaseInsensitive))
            continue;
        given = true;
        wrong = !SameToken(QByteArrayView(value).sliced(space + 1), token) || wrong;
    }
    bool inQuery = false;
    const qsizetype before = target.Query.size();
    target.Query.removeIf([&](const std::pair<QString, QString> &pair) {
        if (pair.first != u"token"_s)
            return false;
        wrong = !SameToken(pair.second.toUtf8(), token) || wrong;
        return true;
    });
    if (target.Query.size() != before) {
        given = true;
        inQuery = true;
    }
    if (!given)
        return {};
    if (wrong)
        return {TTokenCheck::Wrong, false};
    return {TTokenCheck::Right, inQuery};
}

QByteArray TWrongTokenLimit::Key(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QByteArray::number(ip4);
    const Q_IPV6ADDR ip6 = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(ip6.c), 8);
}

const TWrongTokenLimit::TCount *TWrongTokenLimit::Find(const QByteArray &key) const {
    const auto found = FCounts.find(key);
    if (found != FCounts.end())
        return &found->second;
    return FCounts.size() >= kAddresses && FOthers ? &*FOthers : nullptr;
}

std::chrono::seconds TWrongTokenLimit::Waiting(const QHostAddress &address,
                                               TClock::time_point now) const {
    const TCount *count = Find(Key(address));
    if (!count || count->Wrong < kAttempts || now >= count->Since + kWindow)
        return std::chrono::seconds(0);
    // Rounded up: a client that waits as long as it is told is let in.
    return std::chrono::ceil<std::chrono::seconds>(count->Since + kWindow - now);
}

void TWrongTokenLimit::Wrong(const QHostAddress &address, TClock::time_point now) {
    const QByteArray key = Key(address);
    auto found = FCounts.find(key);
    if (found == FCounts.end() && FCounts.size() >= kAddresses)
        std::erase_if(FCounts,
                      [now](const auto &entry) { return now >= entry.second.Since + kWindow; });
    TCount *count = nullptr;
    if (found != FCounts.end()) {
        count = &found->second;
    } else if (FCounts.size() < kAddresses) {
        count = &FCounts.emplace(key, TCount{now, 0}).first->second;
    } else {
        if (!FOthers)
            FOthers = TCount{now, 0};
        count = &*FOthers;
    }
    if (now >= count->Since + kWindow)
        *count = TCount{now, 0};
    ++count->Wrong;
}

QByteArray ErrorJson(QByteArrayView code, QByteArrayView message) {
    return QJsonDocument(QJsonObject{{u"error"_s, QString::fromLatin1(code)},
                                     {u"message"_s, QString::fromLatin1(message)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray HttpResponse(int status, QByteArrayView json, bool close, QByteArrayView extraHeaders) {
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
        "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (close)
        response += "Connection: close\r\n";
    response += extraHeaders;
    response += "\r\n";
    response += json;
    return response;
}
