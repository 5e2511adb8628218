#include "httppolicy.h"

#include "credentials.h"
#include "httpurl.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

bool IsTrue(const std::optional<QByteArray> &value) {
    return value && value->compare("true", Qt::CaseInsensitive) == 0;
}

// A fresh client nonce for each request, from the system's generator.
QByteArray ClientNonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

// The Authorization field of one answer, or why there is none. A Digest key
// made for an earlier request is used again while it was made of the same
// challenge and login.
std::variant<QByteArray, QString> Authorization(const TCameraLogin::TAnswer &answer,
                                                const THttpUrl &url,
                                                const TCameraLogin::TState &login,
                                                std::optional<TDigestKey> &key) {
    if (answer.Method == TAuthMethod::Basic)
        return BasicAuthorization(login.User, *login.Password);
    if (!key || !key->MadeOf(answer.Method, answer.Challenge, login.User, *login.Password)) {
        key.reset();
        std::variant<TDigestKey, QString> made =
            TDigestKey::Make(answer.Method, answer.Challenge, login.User, *login.Password);
        if (const auto *failure = std::get_if<QString>(&made))
            return *failure;
        key = std::get<TDigestKey>(std::move(made));
    }
    return key->Authorization({"GET", url.target, answer.Count, ClientNonce()});
}

} // namespace

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray Origin(const THttpUrl &url) {
    return url.scheme + "://" + url.HostPort();
}

void ReadWhatIsNeeded(THttpReplyParser &parser, bool challengeWanted,
                      std::optional<qsizetype> bodyMaxBytes) {
    const int status = parser.Status();
    if (bodyMaxBytes && status == 200)
        parser.ReadBody(*bodyMaxBytes);
    else if (IsRedirect(status) || (status == 401 && challengeWanted))
        parser.ReadHead();
}

QString UnsupportedLoginMessage(TUnanswered why) {
    if (why == TUnanswered::BasicInTheClear)
        return u"Camera asks for an unsupported login: "
               u"Basic without TLS, although it offered Digest"_s;
    return u"Camera asks for an unsupported login: Digest of an algorithm or qop not supported"_s;
}

TLoginRound::TLoginRound(const TCameraLogin &login, TCameraLogin::TState &state, quint64 generation,
                         const THttpUrl &target, std::optional<TDigestKey> &digestKey)
    : FLogin(login)
    , FState(state)
    , FGeneration(generation)
    , FTarget(target)
    , FDigestKey(digestKey) {}

std::variant<QByteArray, QString> TLoginRound::First() const {
    if (!FState.Password)
        return QByteArray();
    const std::optional<TCameraLogin::TAnswer> answer = FLogin.NextAnswer(FTarget, FGeneration);
    if (!answer)
        return QByteArray();
    return Authorization(*answer, FTarget, FState, FDigestKey);
}

std::variant<QByteArray, TLoginEnd, QString>
TLoginRound::Answer(const THttpReplyHead &head, std::chrono::steady_clock::time_point waitUntil,
                    const TCutOff *cutOff) {
    QList<THttpChallenge> challenges;
    for (const QByteArray &field : head.Authenticate) {
        std::variant<QList<THttpChallenge>, QString> parsed = ParseChallenges(field);
        if (const auto *failure = std::get_if<QString>(&parsed))
            return *failure;
        challenges += std::get<QList<THttpChallenge>>(parsed);
    }
    if (OffersDigest(challenges))
        FLogin.DigestOffered(FTarget);
    std::variant<std::pair<TAuthMethod, THttpChallenge>, TUnanswered> chosen =
        ChooseChallenge(challenges, FTarget.scheme != "https", FLogin.HasOfferedDigest(FTarget));
    if (const auto *why = std::get_if<TUnanswered>(&chosen))
        return TLoginEnd{false, *why, !challenges.isEmpty()};
    auto &[method, challenge] = std::get<std::pair<TAuthMethod, THttpChallenge>>(chosen);
    // Credentials fresh from a challenge are wrong, unless the camera only
    // found its nonce too old.
    const bool stale = method != TAuthMethod::Basic && IsTrue(challenge.Param("stale"));
    if (FFresh && (!stale || FStaleAnswered))
        return TLoginEnd{true, std::nullopt, false};
    FStaleAnswered = FStaleAnswered || (FFresh && stale);
    if (!FState.Password) {
        const TCameraLogin::TState known = FLogin.WaitForPassword(waitUntil, cutOff);
        if (!known.Password || known.User != FState.User || known.Generation != FGeneration)
            return TLoginEnd{};
        FState = known;
    }
    const TCameraLogin::TAnswer answer = FLogin.Learn(FTarget, FGeneration, method, challenge);
    std::variant<QByteArray, QString> made = Authorization(answer, FTarget, FState, FDigestKey);
    if (const auto *failure = std::get_if<QString>(&made)) {
        FLogin.Unlearn(FTarget, FGeneration);
        return *failure;
    }
    FFresh = true;
    return std::get<QByteArray>(std::move(made));
}
