#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// One challenge of a WWW-Authenticate field: its scheme and either its
// parameters or a token68. Scheme and parameter names are lower case; values
// are unquoted, their backslash escapes undone.
struct THttpChallenge {
    QByteArray Scheme;
    QByteArray Token68;
    QList<std::pair<QByteArray, QByteArray>> Params; // in the order given

    // The first parameter of that (lower-case) name, nullopt if none.
    std::optional<QByteArray> Param(QByteArrayView name) const;
    bool operator==(const THttpChallenge &) const = default;
};

// Longest field value and most challenges taken: a camera has no use for more.
inline constexpr qsizetype kMaxChallengeField = 8 * 1024;
inline constexpr qsizetype kMaxChallenges = 16;

// The challenges of one WWW-Authenticate field value (RFC 9110 section 11.6.1:
// a comma-separated list, each "scheme [token68 / #auth-param]"), or the
// message of why the value is none. Empty list elements are skipped.
std::variant<QList<THttpChallenge>, QString> ParseChallenges(QByteArrayView field);

// What the client can answer a challenge with, strongest last.
enum class TAuthMethod { Basic, DigestMd5, DigestMd5Sess, DigestSha256, DigestSha256Sess };

// The challenge to answer and how: Digest with SHA-256 over Digest with MD5
// over Basic; a Digest challenge with an algorithm or a qop this client does
// not speak is passed over. nullopt when none can be answered.
std::optional<std::pair<TAuthMethod, THttpChallenge>>
StrongestChallenge(const QList<THttpChallenge> &challenges);

// Why a 401's challenges get no answer: none in a scheme this client speaks,
// or only a Digest it does not (an algorithm or qop of its own), or Basic in
// the clear from a camera that offers Digest or has before: whoever sits on
// the path could ask for Basic to read the password.
enum class TUnanswered { NoSchemeSpoken, DigestUnsupported, BasicInTheClear };

// The challenge to answer as StrongestChallenge picks it, unless it is Basic
// in the clear (clear: the request goes without TLS) while the camera offers
// Digest now or did before (digestBefore).
std::variant<std::pair<TAuthMethod, THttpChallenge>, TUnanswered>
ChooseChallenge(const QList<THttpChallenge> &challenges, bool clear, bool digestBefore);

// Whether any of the challenges is Digest, answerable or not.
bool OffersDigest(const QList<THttpChallenge> &challenges);
