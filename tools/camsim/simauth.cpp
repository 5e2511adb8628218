/*
 * Checks one request's Authorization field against the configured user, either as Basic or as
 * Digest with qop=auth, and builds the WWW-Authenticate values to send back on a refusal. check
 * picks the path by scheme and hands refusals to challenge. For Digest, challenge mints a random
 * nonce, stores it with a zero count and use tally, and forgets the oldest once more than
 * MaxNonces are held. checkDigest accepts only a nonce still held, a count above the last one
 * accepted for it, and the opaque value fixed at construction, so a Digest client must be refused
 * once before it has a nonce to answer with.
 */
#include "simauth.h"

#include "challenge.h"

#include <QRandomGenerator>

#include <array>
#include <cctype>
#include <optional>
#include <variant>

namespace camsim {

namespace {

// Enough for a client that keeps a few connections, each with its own nonce.
constexpr qsizetype MaxNonces = 256;

QByteArray hex(QCryptographicHash::Algorithm algorithm, const QByteArray &data) {
    return QCryptographicHash::hash(data, algorithm).toHex();
}

// Six 32-bit words give 24 random bytes, which Base64 turns into 32 characters with no padding;
// used for both nonces and the opaque value.
QByteArray randomToken() {
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toBase64();
}

// The one credential of an Authorization field, if it is well formed.
std::optional<THttpChallenge> credential(QByteArrayView authorization) {
    // A parse error, or any count of credentials other than exactly one, yields nullopt, which
    // every caller treats as a refusal.
    const auto parsed = ParseChallenges(authorization);
    const auto *list = std::get_if<QList<THttpChallenge>>(&parsed);
    if (!list || list->size() != 1)
        return std::nullopt;
    return list->constFirst();
}

// A nonce count is exactly eight hex digits (RFC 7616 section 3.4).
std::optional<quint32> nonceCount(const QByteArray &text) {
    // Worked example: "0000000a" passes and gives 10, while "a" or a nine-digit count is rejected,
    // so the value always fits quint32.
    if (text.size() != 8)
        return std::nullopt;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return text.toUInt(nullptr, 16);
}

} // namespace

QByteArray digestResponse(QCryptographicHash::Algorithm algorithm, const DigestParts &parts) {
    // HA1 binds the credentials and HA2 the request; both are hex strings before the outer hash,
    // and the qop in it is always the literal auth.
    const QByteArray ha1 = hex(algorithm, parts.user + ':' + parts.realm + ':' + parts.password);
    const QByteArray ha2 = hex(algorithm, parts.method + ':' + parts.uri);
    return hex(algorithm,
               ha1 + ':' + parts.nonce + ':' + parts.nc + ':' + parts.cnonce + ":auth:" + ha2);
}

Gatekeeper::Gatekeeper(const AuthOptions &options)
    : m_options(options)
    , m_opaque(randomToken()) {}

QByteArray Gatekeeper::realm() {
    return "tellvane-camsim";
}

AuthVerdict Gatekeeper::check(QByteArrayView method, QByteArrayView target,
                              QByteArrayView authorization) {
    if (m_options.scheme == AuthScheme::Basic) {
        if (checkBasic(authorization))
            return {.granted = true};
        return {.challenges = challenge(false)};
    }
    // Only a Stale outcome marks the new challenge stale=true, telling the client its credentials
    // were right and only the nonce needs renewing.
    const Outcome outcome = checkDigest(method, target, authorization);
    if (outcome == Outcome::Granted)
        return {.granted = true};
    return {.challenges = challenge(outcome == Outcome::Stale)};
}

Gatekeeper::Outcome Gatekeeper::checkDigest(QByteArrayView method, QByteArrayView target,
                                            QByteArrayView authorization) {
    const std::optional<THttpChallenge> given = credential(authorization);
    // A Digest credential carries parameters only; a bare token68 value makes the field malformed.
    if (!given || given->Scheme != "digest" || !given->Token68.isEmpty())
        return Outcome::Refused;
    const auto param = [&](QByteArrayView name) {
        return given->Param(name).value_or(QByteArray());
    };

    // No algorithm named means MD5; SHA-256 only where it was offered.
    const std::optional<QByteArray> algorithmName = given->Param("algorithm");
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5;
    // SHA-256 while the scheme is plain Digest fails the first test and then the MD5 test, so a
    // client cannot pick an algorithm that was not offered.
    if (algorithmName && algorithmName->compare("SHA-256", Qt::CaseInsensitive) == 0 &&
        m_options.scheme == AuthScheme::DigestSha256)
        algorithm = QCryptographicHash::Sha256;
    else if (algorithmName && algorithmName->compare("MD5", Qt::CaseInsensitive) != 0)
        return Outcome::Refused;

    const std::optional<quint32> count = nonceCount(param("nc"));
    // The uri must equal the request target exactly, query included, and opaque must be this
    // Gatekeeper's own value.
    if (param("username") != m_options.user.toUtf8() || param("realm") != realm() ||
        param("uri") != target || param("qop") != "auth" || param("opaque") != m_opaque ||
        param("cnonce").isEmpty() || !count)
        return Outcome::Refused;

    const QByteArray nonce = param("nonce");
    const auto state = m_nonces.find(nonce);
    // A nonce forgotten or never issued is refused, not stale. Counts must rise: lastCount starts
    // at 0, so nc 00000001 is the first accepted and sending it again is refused.
    if (state == m_nonces.end() || *count <= state->lastCount)
        return Outcome::Refused;

    const QByteArray expected = digestResponse(algorithm, {.user = m_options.user.toUtf8(),
                                                           .realm = realm(),
                                                           .password = m_options.password.toUtf8(),
                                                           .method = method.toByteArray(),
                                                           .uri = target.toByteArray(),
                                                           .nonce = nonce,
                                                           .nc = param("nc"),
                                                           .cnonce = param("cnonce")});
    if (param("response") != expected)
        return Outcome::Refused;
    // Stale only for a client that got everything else right.
    if (m_options.nonceUses > 0 && state->uses >= m_options.nonceUses)
        return Outcome::Stale;
    // Only a granted request advances the count and tally, so a stale nonce stays stale: with
    // nonceUses 2, the third correct request on one nonce gets 401 with stale=true and a fresh
    // nonce.
    state->lastCount = *count;
    ++state->uses;
    return Outcome::Granted;
}

bool Gatekeeper::checkBasic(QByteArrayView authorization) const {
    const std::optional<THttpChallenge> given = credential(authorization);
    if (!given || given->Scheme != "basic" || !given->Params.isEmpty())
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(given->Token68, QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors turns bad Base64 into a refusal; user:password is compared
    // whole, so a password containing a colon still matches.
    return decoded && *decoded == (m_options.user + u':' + m_options.password).toUtf8();
}

QList<QByteArray> Gatekeeper::challenge(bool stale) {
    if (m_options.scheme == AuthScheme::Basic)
        return {"Basic realm=\"" + realm() + "\", charset=\"UTF-8\""};

    const QByteArray nonce = randomToken();
    // Every Digest refusal, stale or not, stores a new nonce; with MaxNonces 256, the 257th issue
    // drops the oldest, which then draws Refused.
    m_nonces.insert(nonce, {});
    m_issued.append(nonce);
    if (m_issued.size() > MaxNonces)
        m_nonces.remove(m_issued.takeFirst());

    const auto line = [&](const char *algorithm) -> QByteArray {
        return "Digest realm=\"" + realm() + "\", qop=\"auth\", algorithm=" + algorithm +
               ", nonce=\"" + nonce + "\", opaque=\"" + m_opaque + '"' +
               (stale ? ", stale=true" : "");
    };
    // Like a camera that offers both: the strongest first.
    if (m_options.scheme == AuthScheme::DigestSha256)
        return {line("SHA-256"), line("MD5")};
    return {line("MD5")};
}

} // namespace camsim
