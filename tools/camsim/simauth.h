#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QString>

namespace camsim {

enum class AuthScheme { Digest, DigestSha256, Basic };

// Credentials the camera's CGI asks for; an empty user leaves it open.
struct AuthOptions {
    QString user;
    QString password;
    AuthScheme scheme = AuthScheme::Digest;
    int nonceUses = 0; // accepted requests per nonce; 0: no limit
};

// What goes into a Digest response with qop=auth (RFC 7616 section 3.4.1).
struct DigestParts {
    QByteArray user;
    QByteArray realm;
    QByteArray password;
    QByteArray method;
    QByteArray uri;
    QByteArray nonce;
    QByteArray nc;
    QByteArray cnonce;
};

// H(H(user:realm:password):nonce:nc:cnonce:auth:H(method:uri)) in lower-case hex.
QByteArray digestResponse(QCryptographicHash::Algorithm algorithm, const DigestParts &parts);

// The verdict on one request's Authorization field.
struct AuthVerdict {
    bool granted = false;
    QList<QByteArray> challenges{}; // WWW-Authenticate values when refused, in order
};

// Checks credentials the way a camera guarding its CGI does. Each refusal
// issues a fresh nonce; the server remembers the latest ones it issued.
class Gatekeeper {
public:
    explicit Gatekeeper(const AuthOptions &options);

    AuthVerdict check(QByteArrayView method, QByteArrayView target, QByteArrayView authorization);
    static QByteArray realm();

private:
    struct NonceState {
        quint32 lastCount = 0;
        int uses = 0;
    };
    enum class Outcome { Granted, Refused, Stale };

    Outcome checkDigest(QByteArrayView method, QByteArrayView target, QByteArrayView authorization);
    bool checkBasic(QByteArrayView authorization) const;
    QList<QByteArray> challenge(bool stale);

    AuthOptions m_options;
    QByteArray m_opaque;
    QHash<QByteArray, NonceState> m_nonces;
    QList<QByteArray> m_issued; // oldest first, to forget the oldest
};

} // namespace camsim
