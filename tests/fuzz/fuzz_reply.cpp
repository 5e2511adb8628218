// Any bytes as a camera's reply head and as a Location: the first line as a
// status line, the others as header lines and as the body's framing, the
// whole as a URL of its own and as a redirect from the camera's URL. Nothing
// crashes; a message shows no control character and no more than 200 of the
// camera's characters; a URL taken is one that a request line can carry.

#include "errorline.h"
#include "httpclient.h"
#include "httpurl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = ShownText(input);
    Require(shown.size() <= 201);
    RequireShown(shown);

    const QList<QByteArray> lines = input.toByteArray().split('\n');
    const auto status = ParseStatusLine(lines.first());
    if (const auto *code = std::get_if<int>(&status))
        Require(*code >= 0 && *code <= 999);
    else
        RequireShown(std::get<QString>(status));
    THttpReplyHead head;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool cut = !lines[i].isEmpty() && lines[i].front() == '!';
        if (const std::optional<QString> failure = TakeHeaderLine(lines[i], cut, head)) {
            RequireShown(*failure);
            break;
        }
    }
    Require(head.Authenticate.size() <= kMaxChallenges);

    // The same lines as the body's framing: a length taken is one a body can have.
    THttpFraming framing;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool cut = !lines[i].isEmpty() && lines[i].front() == '!';
        if (const std::optional<QString> failure = TakeFramingLine(lines[i], cut, framing)) {
            RequireShown(*failure);
            break;
        }
    }
    Require(!framing.Length || *framing.Length >= 0);

    if (const std::optional<THttpUrl> url = ParseHttpUrl(input))
        RequireSendable(*url, false);
    else
        RequireShown(BadUrlMessage(input));
    static const THttpUrl base = *ParseHttpUrl("http://127.0.0.1:8080/cgi-bin/ptzctrl.cgi?x");
    if (const std::optional<THttpUrl> url = RedirectUrl(base, input))
        RequireSendable(*url, true);
    return 0;
}
