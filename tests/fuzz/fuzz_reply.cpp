// Any bytes as a camera's reply and as a Location: the reply parser fed them
// whole, a byte at a time and in pieces of sizes the bytes themselves choose,
// reading the status line, the head or the body; the whole as a URL of its own
// and as a redirect from the camera's URL. Nothing crashes; however the bytes
// come, the reply yields the same; a message shows no control character and
// no more than 200 of the camera's characters; a URL taken is one that a
// request line can carry.

#include "errorline.h"
#include "httpclient.h"
#include "httpreplyparser.h"
#include "httpurl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void RequireShown(const QString &message) {
    Require(std::none_of(message.begin(), message.end(),
                         [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }));
    // The fixed words plus two quoted values at the most.
    Require(message.size() <= 2 * 201 + 100);
}

bool HasControl(const QByteArray &text, bool spaceToo) {
    return std::any_of(text.begin(), text.end(), [spaceToo](char c) {
        return uchar(c) < 0x20 || uchar(c) == 0x7f || (spaceToo && c == ' ');
    });
}

// redirected: spaces in the target are escaped as well.
void RequireSendable(const THttpUrl &url, bool redirected) {
    // The zone only names an interface here: it never goes out.
    for (const QByteArray &part : {url.scheme, url.host, url.port})
        Require(!HasControl(part, true));
    Require(!HasControl(url.target, redirected));
    Require(!url.host.isEmpty() && url.target.startsWith('/'));
}

enum class TExtent { StatusLine, Head, Body };
constexpr qsizetype kMaxBody = 64;

struct TRead {
    int status = 0;
    THttpReplyHead head;
    QByteArray body;
    std::optional<THttpReplyFailure> failure;
    QString message;
};

// The reply in pieces of the given sizes (the last one repeated), the
// connection ended after them; the parser's contract checked on the way.
TRead Read(QByteArrayView input, TExtent extent, const std::vector<qsizetype> &sizes) {
    THttpReplyParser parser;
    TRead read;
    int statuses = 0;
    const auto act = [&](const THttpReplyParser::TStep &step) {
        switch (step.Event) {
        case THttpReplyParser::TEvent::More:
            break;
        case THttpReplyParser::TEvent::Status:
            Require(++statuses == 1 && parser.Answered());
            read.status = parser.Status();
            Require(read.status >= 0 && read.status <= 999);
            if (extent == TExtent::Head)
                parser.ReadHead();
            else if (extent == TExtent::Body)
                parser.ReadBody(kMaxBody);
            break;
        case THttpReplyParser::TEvent::Head:
            read.head = parser.Head();
            Require(read.head.Authenticate.size() <= kMaxChallenges);
            Require(!parser.Framing().Length || *parser.Framing().Length >= 0);
            break;
        case THttpReplyParser::TEvent::Body:
            Require(!step.Piece.isEmpty());
            read.body += step.Piece;
            Require(read.body.size() <= kMaxBody);
            break;
        case THttpReplyParser::TEvent::End:
            break;
        case THttpReplyParser::TEvent::Failed:
            read.failure = parser.Error().Kind;
            read.message = parser.Error().Message;
            RequireShown(read.message);
            break;
        }
    };
    const auto ends = [](const THttpReplyParser::TStep &step) {
        return step.Event == THttpReplyParser::TEvent::End ||
               step.Event == THttpReplyParser::TEvent::Failed;
    };
    bool over = false;
    size_t next = 0;
    while (!over && !input.isEmpty()) {
        const qsizetype size = std::min(input.size(), sizes[std::min(next++, sizes.size() - 1)]);
        QByteArrayView piece = input.first(size);
        input = input.sliced(size);
        for (qsizetype steps = 0; !over; ++steps) {
            Require(steps <= piece.size() + 4);
            const THttpReplyParser::TStep step = parser.Feed(piece);
            Require(step.Taken >= 0 && step.Taken <= piece.size());
            piece = piece.sliced(step.Taken);
            if (step.Event == THttpReplyParser::TEvent::More) {
                Require(piece.isEmpty());
                break;
            }
            act(step);
            over = ends(step);
        }
    }
    for (int finishes = 0; !over; ++finishes) {
        Require(finishes < 4);
        const THttpReplyParser::TStep step = parser.Finish();
        act(step);
        over = ends(step);
    }
    return read;
}

bool Same(const TRead &a, const TRead &b) {
    // Where a body outgrows its bound depends on how the bytes came; that it does, not.
    const bool bodyCompared = a.failure != THttpReplyFailure::BodyTooLarge;
    return a.status == b.status && a.head.Location == b.head.Location &&
           a.head.Authenticate == b.head.Authenticate && (!bodyCompared || a.body == b.body) &&
           a.failure == b.failure && a.message == b.message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = ShownText(input);
    Require(shown.size() <= 201);
    RequireShown(shown);

    // Piece sizes from the input's first bytes: any split can be reached.
    std::vector<qsizetype> sizes;
    for (qsizetype i = 0; i < std::min<qsizetype>(input.size(), 8); ++i)
        sizes.push_back(1 + uchar(input[i]) % 32);
    for (const TExtent extent : {TExtent::StatusLine, TExtent::Head, TExtent::Body}) {
        const TRead whole = Read(input, extent, {input.size() + 1});
        Require(Same(whole, Read(input, extent, {1})));
        if (!sizes.empty())
            Require(Same(whole, Read(input, extent, sizes)));
    }

    if (const std::optional<THttpUrl> url = ParseHttpUrl(input))
        RequireSendable(*url, false);
    else
        RequireShown(BadUrlMessage(input));
    static const THttpUrl base = *ParseHttpUrl("http://127.0.0.1:8080/cgi-bin/ptzctrl.cgi?x");
    if (const std::optional<THttpUrl> url = RedirectUrl(base, input))
        RequireSendable(*url, true);
    return 0;
}
