#pragma once

#include "challenge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <variant>

// One request's answer to a Digest challenge (RFC 7616 section 3.4).
struct TDigestRequest {
    QByteArrayView Method; // "GET"
    QByteArrayView Uri;    // the request target as sent
    quint32 NonceCount = 1;
    QByteArray ClientNonce; // fresh for each request
};

// What the Digest answers to one challenge with one login share: H(A1) of an
// algorithm without session, and the fields that name the login and the
// challenge. Made once, it leaves each request only its own two or three sums.
class TDigestKey {
public:
    // The key, or the message of why no answer can be made (a user name or
    // field that a header cannot carry).
    static std::variant<TDigestKey, QString> Make(TAuthMethod method,
                                                  const THttpChallenge &challenge,
                                                  const QString &user, const QString &password);

    // Whether it was made of exactly these: anything else needs a key of its own.
    bool MadeOf(TAuthMethod method, const THttpChallenge &challenge, const QString &user,
                const QString &password) const;

    // The Authorization field value for one request.
    QByteArray Authorization(const TDigestRequest &request) const;

private:
    TDigestKey() = default;

    TAuthMethod FMethod = TAuthMethod::DigestMd5;
    THttpChallenge FChallenge;
    QString FUser;
    QString FPassword;
    QCryptographicHash::Algorithm FAlgorithm = QCryptographicHash::Md5;
    bool FSession = false;
    bool FQop = false;
    QByteArray FNonce;
    QByteArray FHa1;    // hex; of a session algorithm, the part before the nonces
    QByteArray FHead;   // "Digest username=..., realm=..., nonce=..., uri="
    QByteArray FMiddle; // what goes between the uri and the response
    QByteArray FTail;   // what goes after the client nonce
};

// The Authorization field value for a Digest challenge, or the message of why
// it cannot be made (a user name or field that a header cannot carry).
std::variant<QByteArray, QString> DigestAuthorization(TAuthMethod method,
                                                      const THttpChallenge &challenge,
                                                      const QString &user, const QString &password,
                                                      const TDigestRequest &request);

// The Authorization field value for Basic (RFC 7617), the user name and
// password as UTF-8; a user name with a colon or any control character cannot
// be sent.
std::variant<QByteArray, QString> BasicAuthorization(const QString &user, const QString &password);
