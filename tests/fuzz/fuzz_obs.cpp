// Any bytes as what OBS sends over its websocket: the whole input as one
// message, and its lines as the messages of one connection. Nothing crashes,
// a refusal says why in a short line, and a connection that is known shows
// no more names than its messages could carry.

#include "obsprotocol.h"
#include "obssession.h"

#include <cstdint>
#include <cstdlib>

namespace {
void Require(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::variant<TObsMessage, TObsMalformed> read = ReadObsMessage(input);
    if (const auto *malformed = std::get_if<TObsMalformed>(&read))
        Require(!malformed->Why.isEmpty() && malformed->Why.size() < 300);

    TObsSession session(QStringLiteral("password"));
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        const TObsSession::TStep step = session.Receive(input.sliced(start, end - start));
        Require(step.End.has_value() == !step.Why.isEmpty());
        if (step.End)
            break;
        for (const QByteArray &message : step.Send)
            Require(!message.isEmpty() && message.size() <= kMaxObsMessage);
        start = end + 1;
    }
    if (!session.Known())
        Require(session.Program().isEmpty() && session.Preview().isEmpty());
    return 0;
}
