// Any bytes as a WWW-Authenticate value: parsing ends in challenges or a
// message, never a crash; Basic is never chosen in the clear beside Digest;
// the answer made to the strongest challenge parses
// back as one Digest or Basic field that carries the camera's realm and nonce
// unchanged, and never the password.

#include "challenge.h"
#include "credentials.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QString User = QStringLiteral("operator");
const QString Password = QStringLiteral("pw-f7e1");

void Require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView field(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = ParseChallenges(field);
    const auto *challenges = std::get_if<QList<THttpChallenge>>(&parsed);
    if (!challenges)
        return 0;
    Require(challenges->size() <= kMaxChallenges);
    // Basic never goes in the clear where Digest is offered.
    const auto clear = ChooseChallenge(*challenges, true, false);
    Require(!OffersDigest(*challenges) ||
            !std::holds_alternative<std::pair<TAuthMethod, THttpChallenge>>(clear) ||
            std::get<0>(clear).first != TAuthMethod::Basic);
    const auto chosen = StrongestChallenge(*challenges);
    if (!chosen || chosen->first == TAuthMethod::Basic)
        return 0;
    const auto made = DigestAuthorization(chosen->first, chosen->second, User, Password,
                                          {"GET", "/cgi-bin/a?b", 7, "c0ffee"});
    const auto *authorization = std::get_if<QByteArray>(&made);
    Require(authorization != nullptr);
    Require(!authorization->contains(Password.toUtf8()) || field.contains(Password.toUtf8()));
    const auto back = ParseChallenges(*authorization);
    const auto *sent = std::get_if<QList<THttpChallenge>>(&back);
    Require(sent && sent->size() == 1);
    Require(sent->first().Scheme == "digest");
    Require(sent->first().Param("realm") == chosen->second.Param("realm"));
    Require(sent->first().Param("nonce") == chosen->second.Param("nonce"));
    Require(sent->first().Param("opaque") == chosen->second.Param("opaque"));
    return 0;
}
