#include "challenge.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// RFC 9110's tchar, as a table: a header is read character by character.
constexpr std::array<bool, 256> kTokenChars = [] {
    std::array<bool, 256> chars{};
    for (int c = '0'; c <= '9'; ++c)
        chars[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        chars[c] = chars[c - 'a' + 'A'] = true;
    for (const char c : std::string_view("!#$%&'*+-.^_`|~"))
        chars[uchar(c)] = true;
    return chars;
}();

bool IsTokenChar(char c) {
    return kTokenChars[uchar(c)];
}

bool IsToken68Char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-._~+/").contains(c);
}

// A cursor over one field value; every step that fails leaves it where it was.
class TFieldReader {
public:
    explicit TFieldReader(QByteArrayView field)
        : FField(field) {}

    bool AtEnd() const { return FPos >= FField.size(); }
    char Peek() const { return AtEnd() ? '\0' : FField[FPos]; }
    qsizetype Pos() const { return FPos; }
    void Seek(qsizetype pos) { FPos = pos; }
    void Skip() { ++FPos; }

    // Spaces and tabs; the count skipped.
    qsizetype SkipBlanks() {
        const qsizetype start = FPos;
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            ++FPos;
        return FPos - start;
    }

    // The token's length, skipped.
    qsizetype SkipToken() {
        const qsizetype start = FPos;
        while (!AtEnd() && IsTokenChar(Peek()))
            ++FPos;
        return FPos - start;
    }

    QByteArray Token() {
        const qsizetype start = FPos;
        return FField.sliced(start, SkipToken()).toByteArray();
    }

    std::optional<QByteArray> Token68() {
        const qsizetype start = FPos;
        while (!AtEnd() && IsToken68Char(Peek()))
            ++FPos;
        if (FPos == start)
            return std::nullopt;
        while (!AtEnd() && Peek() == '=')
            ++FPos;
        return FField.sliced(start, FPos - start).toByteArray();
    }

    // After the opening quote: the text up to the closing one, escapes undone.
    // Runs without escapes are taken whole.
    std::optional<QByteArray> QuotedRest() {
        QByteArray text;
        qsizetype run = FPos;
        while (!AtEnd()) {
            const auto c = static_cast<unsigned char>(FField[FPos]);
            if (c == '"') {
                text.append(FField.sliced(run, FPos - run));
                ++FPos;
                return text;
            }
            if (c == '\\') {
                text.append(FField.sliced(run, FPos - run));
                if (++FPos == FField.size())
                    return std::nullopt;
                const auto escaped = static_cast<unsigned char>(FField[FPos++]);
                if ((escaped < 0x20 && escaped != '\t') || escaped == 0x7f)
                    return std::nullopt;
                text += char(escaped);
                run = FPos;
                continue;
            }
            // Control characters other than a tab end no quoted text well.
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return std::nullopt;
            ++FPos;
        }
        return std::nullopt;
    }

private:
    QByteArrayView FField;
    qsizetype FPos = 0;
};

QString Malformed() {
    return u"Malformed WWW-Authenticate header in response"_s;
}

// Behind a list separator: another parameter when a token and "=" follow,
// otherwise the next challenge starts here.
bool ParamFollows(TFieldReader &reader) {
    const qsizetype start = reader.Pos();
    const bool name = reader.SkipToken() > 0;
    reader.SkipBlanks();
    const bool param = name && reader.Peek() == '=';
    reader.Seek(start);
    return param;
}

// Commas and blanks between list elements; false when none was there.
bool SkipSeparators(TFieldReader &reader) {
    bool comma = false;
    for (;;) {
        reader.SkipBlanks();
        if (reader.Peek() != ',')
            return comma;
        comma = true;
        reader.Skip();
    }
}

// The parameters of one challenge, up to the next challenge or the end.
std::optional<QString> ReadParams(TFieldReader &reader, THttpChallenge &challenge) {
    for (;;) {
        QByteArray name = reader.Token().toLower();
        if (name.isEmpty())
            return Malformed();
        reader.SkipBlanks();
        if (reader.Peek() != '=')
            return Malformed();
        reader.Skip();
        reader.SkipBlanks();
        QByteArray value;
        if (reader.Peek() == '"') {
            reader.Skip();
            const std::optional<QByteArray> quoted = reader.QuotedRest();
            if (!quoted)
                return Malformed();
            value = *quoted;
        } else {
            value = reader.Token();
            if (value.isEmpty())
                return Malformed();
        }
        // Each parameter once: a second realm or nonce would be a guess.
        if (challenge.Param(name))
            return Malformed();
        challenge.Params.append({std::move(name), std::move(value)});
        const bool separated = SkipSeparators(reader);
        if (reader.AtEnd())
            return std::nullopt;
        if (!separated)
            return Malformed();
        if (!ParamFollows(reader))
            return std::nullopt;
    }
}

// Digest's algorithm names, as RFC 7616 registers them.
std::optional<TAuthMethod> DigestMethod(const std::optional<QByteArray> &algorithm) {
    if (!algorithm)
        return TAuthMethod::DigestMd5;
    const QByteArray name = algorithm->toUpper();
    if (name == "MD5")
        return TAuthMethod::DigestMd5;
    if (name == "MD5-SESS")
        return TAuthMethod::DigestMd5Sess;
    if (name == "SHA-256")
        return TAuthMethod::DigestSha256;
    if (name == "SHA-256-SESS")
        return TAuthMethod::DigestSha256Sess;
    return std::nullopt;
}

// The qop values a challenge offers, trimmed and in lower case.
QList<QByteArray> QopOptions(const QByteArray &qop) {
    QList<QByteArray> options;
    for (const QByteArray &option : qop.split(','))
        if (const QByteArray trimmed = option.trimmed().toLower(); !trimmed.isEmpty())
            options.append(trimmed);
    return options;
}

std::optional<TAuthMethod> Answerable(const THttpChallenge &challenge) {
    if (challenge.Scheme == "basic")
        return TAuthMethod::Basic;
    if (challenge.Scheme != "digest" || !challenge.Param("nonce") || !challenge.Param("realm"))
        return std::nullopt;
    const std::optional<TAuthMethod> method = DigestMethod(challenge.Param("algorithm"));
    if (!method)
        return std::nullopt;
    const std::optional<QByteArray> qop = challenge.Param("qop");
    const bool session =
        *method == TAuthMethod::DigestMd5Sess || *method == TAuthMethod::DigestSha256Sess;
    // A session algorithm needs the client nonce that only comes with qop.
    if (!qop)
        return session ? std::nullopt : method;
    return QopOptions(*qop).contains("auth") ? method : std::nullopt;
}

} // namespace

std::optional<QByteArray> THttpChallenge::Param(QByteArrayView name) const {
    for (const auto &[key, value] : Params)
        if (key == name)
            return value;
    return std::nullopt;
}

std::variant<QList<THttpChallenge>, QString> ParseChallenges(QByteArrayView field) {
    if (field.size() > kMaxChallengeField)
        return u"WWW-Authenticate header in response is too long"_s;
    TFieldReader reader(field);
    QList<THttpChallenge> challenges;
    SkipSeparators(reader);
    while (!reader.AtEnd()) {
        THttpChallenge challenge;
        challenge.Scheme = reader.Token().toLower();
        if (challenge.Scheme.isEmpty())
            return Malformed();
        const bool spaced = reader.SkipBlanks() > 0;
        if (spaced && !reader.AtEnd() && reader.Peek() != ',') {
            // A token68 stands alone up to the next separator; anything else
            // is the start of the parameters.
            const qsizetype start = reader.Pos();
            const std::optional<QByteArray> token68 = reader.Token68();
            reader.SkipBlanks();
            if (token68 && (reader.AtEnd() || reader.Peek() == ',')) {
                challenge.Token68 = *token68;
                SkipSeparators(reader);
            } else {
                reader.Seek(start);
                if (const std::optional<QString> failure = ReadParams(reader, challenge))
                    return *failure;
            }
        } else if (!reader.AtEnd() && !SkipSeparators(reader)) {
            return Malformed();
        }
        if (challenges.size() == kMaxChallenges)
            return u"Too many challenges in WWW-Authenticate header in response"_s;
        challenges.append(std::move(challenge));
    }
    return challenges;
}

std::optional<std::pair<TAuthMethod, THttpChallenge>>
StrongestChallenge(const QList<THttpChallenge> &challenges) {
    std::optional<std::pair<TAuthMethod, THttpChallenge>> strongest;
    for (const THttpChallenge &challenge : challenges) {
        const std::optional<TAuthMethod> method = Answerable(challenge);
        if (method && (!strongest || int(*method) > int(strongest->first)))
            strongest = {*method, challenge};
    }
    return strongest;
}

bool OffersDigest(const QList<THttpChallenge> &challenges) {
    return std::any_of(challenges.begin(), challenges.end(), [](const THttpChallenge &challenge) {
        return challenge.Scheme == "digest";
    });
}

std::variant<std::pair<TAuthMethod, THttpChallenge>, TUnanswered>
ChooseChallenge(const QList<THttpChallenge> &challenges, bool clear, bool digestBefore) {
    const bool digest = OffersDigest(challenges);
    std::optional<std::pair<TAuthMethod, THttpChallenge>> strongest =
        StrongestChallenge(challenges);
    if (!strongest)
        return digest ? TUnanswered::DigestUnsupported : TUnanswered::NoSchemeSpoken;
    if (strongest->first == TAuthMethod::Basic && clear && (digest || digestBefore))
        return TUnanswered::BasicInTheClear;
    return std::move(*strongest);
}
