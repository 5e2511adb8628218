#include "httprequest.h"

#include <algorithm>

namespace {

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsToken(QByteArrayView word) {
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), IsTokenChar);
}

// A value's bytes: no control byte but a tab; bytes past ASCII pass as they are.
bool IsValue(QByteArrayView value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; });
}

// An origin-form target: "/" and printable ASCII without blanks.
bool IsOriginForm(QByteArrayView target) {
    return target.startsWith('/') && std::all_of(target.begin(), target.end(), [](char c) {
               return uchar(c) > 0x20 && uchar(c) < 0x7f;
           });
}

QByteArrayView TrimmedBlanks(QByteArrayView value) {
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return value;
}

// The parts between separators, empty ones too.
QList<QByteArrayView> Split(QByteArrayView bytes, QByteArrayView separator) {
    QList<QByteArrayView> parts;
    for (qsizetype at = 0;;) {
        const qsizetype next = bytes.indexOf(separator, at);
        if (next < 0) {
            parts.append(bytes.sliced(at));
            return parts;
        }
        parts.append(bytes.sliced(at, next - at));
        at = next + separator.size();
    }
}

// Whether a comma-separated field holds word, in any case.
bool ListHas(const std::optional<QByteArray> &field, QByteArrayView word) {
    if (!field)
        return false;
    const QList<QByteArrayView> items = Split(*field, ",");
    return std::any_of(items.begin(), items.end(), [word](QByteArrayView item) {
        return TrimmedBlanks(item).compare(word, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

std::optional<QByteArray> THttpRequest::Header(QByteArrayView name) const {
    std::optional<QByteArray> found;
    for (const auto &[fieldName, value] : Headers) {
        if (fieldName != name)
            continue;
        if (found)
            return std::nullopt;
        found = value;
    }
    return found;
}

qsizetype THttpRequest::HeaderCount(QByteArrayView name) const {
    return std::count_if(Headers.begin(), Headers.end(),
                         [name](const auto &field) { return field.first == name; });
}

bool THttpRequest::KeepAlive() const {
    const std::optional<QByteArray> connection = Header("connection");
    if (MinorVersion == 0)
        return ListHas(connection, "keep-alive");
    return !ListHas(connection, "close");
}

bool THttpRequest::Upgrade() const {
    return Method == "GET" && ListHas(Header("upgrade"), "websocket");
}

qsizetype THttpRequestParser::Feed(QByteArrayView bytes) {
    if (FState != NeedMore || bytes.isEmpty())
        return 0;
    FStarted = true;
    qsizetype used = 0;
    if (!FHeadRead) {
        // The end may straddle the previous piece: look again at its last three bytes.
        const qsizetype before = FHead.size();
        const qsizetype room = kMaxRequestHead - before;
        FHead.append(bytes.first(std::min(bytes.size(), room + 1)));
        const qsizetype end = FHead.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
        // A line end that is not CRLF fails at once, not when the time runs out.
        for (qsizetype i = before; i < (end < 0 ? FHead.size() : end + 4); ++i) {
            if ((FHead[i] == '\n') != (i > 0 && FHead[i - 1] == '\r')) {
                FState = Malformed;
                return FHead.size() - before;
            }
        }
        if (end < 0 || end + 4 > kMaxRequestHead) {
            if (FHead.size() > kMaxRequestHead)
                FState = HeadTooLarge;
            return FHead.size() - before;
        }
        FHead.truncate(end + 4);
        used = FHead.size() - before;
        FHeadRead = true;
        FState = ParseHead();
        if (FState != NeedMore)
            return used;
        bytes = bytes.sliced(used);
    }
    const qsizetype take = std::min(bytes.size(), FBodySize - FRequest.Body.size());
    FRequest.Body.append(bytes.first(take));
    if (FRequest.Body.size() == FBodySize)
        FState = Complete;
    return used + take;
}

THttpRequestParser::TState THttpRequestParser::ParseHead() {
    // Every line ends in CRLF; a lone CR or LF inside one is refused below.
    const QByteArrayView head = QByteArrayView(FHead).chopped(4);
    const QList<QByteArrayView> lines = Split(head, "\r\n");
    if (lines.size() - 1 > kMaxHeaderFields)
        return HeadTooLarge;

    const QByteArrayView requestLine = lines.front();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace == firstSpace)
        return Malformed;
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!IsToken(method) || !IsOriginForm(target))
        return Malformed;
    if (version == "HTTP/1.1")
        FRequest.MinorVersion = 1;
    else if (version == "HTTP/1.0")
        FRequest.MinorVersion = 0;
    else
        return Malformed;
    FRequest.Method = method.toByteArray();
    FRequest.Target = target.toByteArray();

    for (const QByteArrayView line : lines.sliced(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(line.first(colon)))
            return Malformed;
        const QByteArrayView value = TrimmedBlanks(line.sliced(colon + 1));
        if (!IsValue(value))
            return Malformed;
        FRequest.Headers.append({line.first(colon).toByteArray().toLower(), value.toByteArray()});
    }

    const qsizetype hosts = FRequest.HeaderCount("host");
    if (hosts > 1 || (hosts == 0 && FRequest.MinorVersion == 1))
        return Malformed;
    // A body's end this server cannot tell for sure is one it does not take.
    if (FRequest.HeaderCount("transfer-encoding") > 0 || FRequest.HeaderCount("content-length") > 1)
        return Malformed;
    if (const std::optional<QByteArray> length = FRequest.Header("content-length")) {
        if (length->isEmpty())
            return Malformed;
        qsizetype size = 0;
        for (const char c : *length) {
            if (c < '0' || c > '9')
                return Malformed;
            size = size * 10 + (c - '0');
            if (size > kMaxRequestBody)
                return BodyTooLarge;
        }
        FBodySize = size;
    }
    return FBodySize == 0 ? Complete : NeedMore;
}

void THttpRequestParser::Reset() {
    *this = THttpRequestParser();
}
