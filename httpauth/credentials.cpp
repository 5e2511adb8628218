#include "credentials.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace {

bool HasControl(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Long enough for the hex of the longest sum spoken (SHA-256).
constexpr qsizetype kMaxHex = 64;
constexpr char kHexDigits[] = "0123456789abcdef";

// The lower-case hex of the sum so far, written to out; the hash starts anew.
QByteArrayView TakeHex(QCryptographicHash &hash, char (&out)[kMaxHex]) {
    const QByteArrayView sum = hash.resultView();
    for (qsizetype i = 0; i < sum.size(); ++i) {
        out[2 * i] = kHexDigits[uchar(sum[i]) >> 4];
        out[2 * i + 1] = kHexDigits[uchar(sum[i]) & 0xf];
    }
    hash.reset();
    return QByteArrayView(out, 2 * sum.size());
}

// A quoted-string with its quotes and backslashes escaped.
void AppendQuoted(QByteArray &to, QByteArrayView text) {
    to += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            to += '\\';
        to += c;
    }
    to += '"';
}

QByteArray Quoted(QByteArrayView text) {
    QByteArray quoted;
    AppendQuoted(quoted, text);
    return quoted;
}

} // namespace

std::variant<TDigestKey, QString> TDigestKey::Make(TAuthMethod method,
                                                   const THttpChallenge &challenge,
                                                   const QString &user, const QString &password) {
    if (HasControl(user))
        return u"The user name cannot be sent: it holds a control character"_s;
    TDigestKey key;
    key.FMethod = method;
    key.FChallenge = challenge;
    key.FUser = user;
    key.FPassword = password;
    const QByteArray realm = challenge.Param("realm").value_or(QByteArray());
    key.FNonce = challenge.Param("nonce").value_or(QByteArray());
    key.FAlgorithm = method == TAuthMethod::DigestSha256 || method == TAuthMethod::DigestSha256Sess
                         ? QCryptographicHash::Sha256
                         : QCryptographicHash::Md5;
    key.FSession = method == TAuthMethod::DigestMd5Sess || method == TAuthMethod::DigestSha256Sess;
    key.FQop = challenge.Param("qop").has_value();

    const QByteArray userBytes = user.toUtf8();
    QCryptographicHash hash(key.FAlgorithm);
    hash.addData(userBytes);
    hash.addData(":");
    hash.addData(realm);
    hash.addData(":");
    hash.addData(password.toUtf8());
    char ha1[kMaxHex];
    key.FHa1 = TakeHex(hash, ha1).toByteArray();

    key.FHead = "Digest username=" + Quoted(userBytes) + ", realm=" + Quoted(realm) +
                ", nonce=" + Quoted(key.FNonce) + ", uri=";
    static const char *const AlgorithmNames[] = {"", "MD5", "MD5-sess", "SHA-256", "SHA-256-sess"};
    if (challenge.Param("algorithm"))
        key.FMiddle = ", algorithm=" + QByteArray(AlgorithmNames[int(method)]);
    key.FMiddle += ", response=\"";
    if (const std::optional<QByteArray> opaque = challenge.Param("opaque"))
        key.FTail = ", opaque=" + Quoted(*opaque);
    return key;
}

bool TDigestKey::MadeOf(TAuthMethod method, const THttpChallenge &challenge, const QString &user,
                        const QString &password) const {
    return method == FMethod && user == FUser && password == FPassword && challenge == FChallenge;
}

QByteArray TDigestKey::Authorization(const TDigestRequest &request) const {
    QCryptographicHash hash(FAlgorithm);
    char sessionHa1[kMaxHex];
    QByteArrayView ha1 = FHa1;
    if (FSession) {
        hash.addData(FHa1);
        hash.addData(":");
        hash.addData(FNonce);
        hash.addData(":");
        hash.addData(request.ClientNonce);
        ha1 = TakeHex(hash, sessionHa1);
    }
    hash.addData(request.Method);
    hash.addData(":");
    hash.addData(request.Uri);
    char ha2Hex[kMaxHex];
    const QByteArrayView ha2 = TakeHex(hash, ha2Hex);
    // The nonce count as eight hex digits.
    char nc[8];
    for (int i = 0; i < 8; ++i)
        nc[i] = kHexDigits[(request.NonceCount >> (28 - 4 * i)) & 0xf];
    hash.addData(ha1);
    hash.addData(":");
    hash.addData(FNonce);
    hash.addData(":");
    if (FQop) {
        hash.addData(QByteArrayView(nc, sizeof nc));
        hash.addData(":");
        hash.addData(request.ClientNonce);
        hash.addData(":auth:");
    }
    hash.addData(ha2);
    char responseHex[kMaxHex];
    const QByteArrayView response = TakeHex(hash, responseHex);

    QByteArray field;
    field.reserve(FHead.size() + request.Uri.size() + FMiddle.size() + response.size() +
                  request.ClientNonce.size() + FTail.size() + 48);
    field.append(QByteArrayView(FHead));
    AppendQuoted(field, request.Uri);
    field.append(QByteArrayView(FMiddle));
    field.append(response);
    field += '"';
    if (FQop) {
        field.append(", qop=auth, nc=");
        field.append(QByteArrayView(nc, sizeof nc));
        field.append(", cnonce=");
        AppendQuoted(field, request.ClientNonce);
    }
    field.append(QByteArrayView(FTail));
    return field;
}

std::variant<QByteArray, QString> DigestAuthorization(TAuthMethod method,
                                                      const THttpChallenge &challenge,
                                                      const QString &user, const QString &password,
                                                      const TDigestRequest &request) {
    const std::variant<TDigestKey, QString> key =
        TDigestKey::Make(method, challenge, user, password);
    if (const auto *failure = std::get_if<QString>(&key))
        return *failure;
    return std::get<TDigestKey>(key).Authorization(request);
}

std::variant<QByteArray, QString> BasicAuthorization(const QString &user, const QString &password) {
    // RFC 7617: the user-id holds no colon, neither part a control character.
    if (HasControl(user) || user.contains(u':'))
        return u"The user name cannot be sent: it holds a colon or a control character"_s;
    if (HasControl(password))
        return u"The password cannot be sent: it holds a control character"_s;
    return "Basic " + QByteArray(user.toUtf8() + ':' + password.toUtf8()).toBase64();
}
