#pragma once

#include "challenge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <variant>

// One request's answer to a Digest challenge (RFC 7616 section 3.4).
struct TDigestRequest {
    QByteArrayView Method; // "GET"
    QByteArrayView Uri;    // the request target as sent
    quint32 NonceCount = 1;
    QByteArray ClientNonce; // fresh for each request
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
