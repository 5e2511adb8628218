// Any bytes as what a client sends the control API, whole and cut in two:
// nothing crashes, no request outgrows the bounds, the cut makes no
// difference, and the checks after the parser take whatever it let through.

#include "httprequest.h"
#include "remoterules.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

struct TRead {
    QList<THttpRequest> Requests;
    THttpRequestParser::TState Last = THttpRequestParser::NeedMore;
};

// Reads request after request, as a keep-alive connection does.
TRead Read(QByteArrayView input, qsizetype cut) {
    THttpRequestParser parser;
    TRead read;
    for (QByteArrayView part : {input.first(cut), input.sliced(cut)}) {
        while (!part.isEmpty()) {
            const qsizetype used = parser.Feed(part);
            Require(used >= 0 && used <= part.size());
            part = part.sliced(used);
            if (parser.State() == THttpRequestParser::NeedMore) {
                Require(part.isEmpty());
                break;
            }
            read.Last = parser.State();
            if (parser.State() != THttpRequestParser::Complete)
                return read;
            const THttpRequest &request = parser.Request();
            Require(request.Body.size() <= kMaxRequestBody);
            Require(request.Target.startsWith('/'));
            read.Requests.append(request);
            parser.Reset();
        }
    }
    read.Last = parser.State();
    return read;
}

void Check(const THttpRequest &request) {
    std::optional<TRequestTarget> target = SplitTarget(request.Target);
    if (!target)
        return;
    BelowApiPrefix(target->Path);
    const qsizetype pairs = target->Query.size();
    const TTokenFound found = CheckToken(request, *target, "token");
    Require(target->Query.size() <= pairs);
    Require(found.Check == TTokenCheck::Right || !found.InQuery);
    const QByteArray host = request.Header("host").value_or(QByteArray());
    TAcceptedHosts accepted;
    accepted.Port = 9111;
    HostAccepted(host, accepted);
    accepted.LoopbackOnly = false;
    accepted.HostNames = {QStringLiteral("studio")};
    HostAccepted(host, accepted);
    OriginAccepted(request, host);
    request.KeepAlive();
    request.Upgrade();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const TRead whole = Read(input, input.size());
    const TRead cut = Read(input, input.size() / 2);
    Require(whole.Last == cut.Last);
    Require(whole.Requests.size() == cut.Requests.size());
    for (qsizetype i = 0; i < whole.Requests.size(); ++i) {
        Require(whole.Requests[i].Method == cut.Requests[i].Method);
        Require(whole.Requests[i].Target == cut.Requests[i].Target);
        Require(whole.Requests[i].Headers == cut.Requests[i].Headers);
        Require(whole.Requests[i].Body == cut.Requests[i].Body);
        Check(whole.Requests[i]);
    }
    return 0;
}
