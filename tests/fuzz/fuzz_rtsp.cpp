// Any bytes as what a camera sends on its RTSP connection, whole and cut in
// two: nothing crashes, no message outgrows the bounds, the cut makes no
// difference, a message sent on reads back as the same, and a failure's
// words show no control character.

#include "rtspframing.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

struct TRead {
    QList<QByteArray> Bytes;
    bool Failed = false;
};

TRead Read(QByteArrayView input, qsizetype cut) {
    TRtspFraming framing;
    TRead read;
    for (const QByteArrayView part : {input.first(cut), input.sliced(cut)}) {
        if (const std::optional<QString> failure = framing.Feed(part)) {
            Require(std::none_of(failure->begin(), failure->end(), [](QChar c) {
                return c.unicode() < 0x20 || c.unicode() == 0x7f;
            }));
            Require(failure->size() < 200);
            read.Failed = true;
            return read;
        }
        while (const std::optional<TRtspMessage> message = framing.Take()) {
            Require(message->Body.size() <= kMaxRtspBody);
            Require(message->Bytes.size() <= kMaxRtspHead + kMaxRtspBody);
            if (message->Kind != TRtspMessage::Frame) {
                TRtspFraming again;
                Require(!again.Feed(message->Serialized()));
                const std::optional<TRtspMessage> same = again.Take();
                Require(same && same->Kind == message->Kind && same->Status == message->Status &&
                        same->Uri == message->Uri && same->Headers == message->Headers &&
                        same->Body == message->Body);
            }
            read.Bytes.append(message->Bytes);
        }
    }
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const TRead whole = Read(input, input.size());
    const TRead cut = Read(input, input.size() / 2);
    Require(whole.Failed == cut.Failed);
    if (!whole.Failed)
        Require(whole.Bytes == cut.Bytes);
    return 0;
}
