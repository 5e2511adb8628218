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

QByteArray Hex(QCryptographicHash::Algorithm algorithm, const QByteArray &data) {
    return QCryptographicHash::hash(data, algorithm).toHex();
}

// A quoted-string with its quotes and backslashes escaped.
QByteArray Quoted(const QByteArray &text) {
    QByteArray quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::variant<QByteArray, QString> DigestAuthorization(TAuthMethod method,
                                                      const THttpChallenge &challenge,
                                                      const QString &user, const QString &password,
                                                      const TDigestRequest &request) {
    if (HasControl(user))
        return u"The user name cannot be sent: it holds a control character"_s;
    const QByteArray realm = challenge.Param("realm").value_or(QByteArray());
    const QByteArray nonce = challenge.Param("nonce").value_or(QByteArray());
    const bool sha256 =
        method == TAuthMethod::DigestSha256 || method == TAuthMethod::DigestSha256Sess;
    const bool session =
        method == TAuthMethod::DigestMd5Sess || method == TAuthMethod::DigestSha256Sess;
    const auto algorithm = sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    const bool qop = challenge.Param("qop").has_value();
    const QByteArray nc = QByteArray::number(request.NonceCount, 16).rightJustified(8, '0');

    QByteArray ha1 = Hex(algorithm, user.toUtf8() + ':' + realm + ':' + password.toUtf8());
    if (session)
        ha1 = Hex(algorithm, ha1 + ':' + nonce + ':' + request.ClientNonce);
    const QByteArray ha2 =
        Hex(algorithm, request.Method.toByteArray() + ':' + request.Uri.toByteArray());
    const QByteArray response = qop ? Hex(algorithm, ha1 + ':' + nonce + ':' + nc + ':' +
                                                         request.ClientNonce + ":auth:" + ha2)
                                    : Hex(algorithm, ha1 + ':' + nonce + ':' + ha2);

    static const char *const AlgorithmNames[] = {"", "MD5", "MD5-sess", "SHA-256", "SHA-256-sess"};
    QByteArray field = "Digest username=" + Quoted(user.toUtf8()) + ", realm=" + Quoted(realm) +
                       ", nonce=" + Quoted(nonce) + ", uri=" + Quoted(request.Uri.toByteArray());
    if (challenge.Param("algorithm"))
        field += ", algorithm=" + QByteArray(AlgorithmNames[int(method)]);
    field += ", response=" + Quoted(response);
    if (qop)
        field += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(request.ClientNonce);
    if (const std::optional<QByteArray> opaque = challenge.Param("opaque"))
        field += ", opaque=" + Quoted(*opaque);
    return field;
}

std::variant<QByteArray, QString> BasicAuthorization(const QString &user, const QString &password) {
    // RFC 7617: the user-id holds no colon, neither part a control character.
    if (HasControl(user) || user.contains(u':'))
        return u"The user name cannot be sent: it holds a colon or a control character"_s;
    if (HasControl(password))
        return u"The password cannot be sent: it holds a control character"_s;
    return "Basic " + QByteArray(user.toUtf8() + ':' + password.toUtf8()).toBase64();
}
