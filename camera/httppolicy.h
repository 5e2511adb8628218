#pragma once

#include "cameralogin.h"
#include "challenge.h"
#include "credentials.h"
#include "httpreplyparser.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

class TCutOff;
struct THttpUrl;

// Redirects followed within one command.
inline constexpr int kMaxRedirects = 16;

bool IsRedirect(int status);

// Where credentials may go: the scheme, host and port of a URL.
QByteArray Origin(const THttpUrl &url);

// What the client reads of a final reply after its status line: the head of
// a redirect, or of a 401 when it answers challenges; a 200's body when
// asked for (bodyMaxBytes), bounded by that.
void ReadWhatIsNeeded(THttpReplyParser &parser, bool challengeWanted,
                      std::optional<qsizetype> bodyMaxBytes);

QString UnsupportedLoginMessage(TUnanswered why);

// Why a request's 401 is not answered again. Neither set: the password
// never came, or came for another login.
struct TLoginEnd {
    bool Refused = false; // credentials made from the camera's own challenge were turned down
    std::optional<TUnanswered> Unanswered; // no challenge offered is one to answer
    bool Unsupported = false;              // Unanswered, and the camera offered challenges
};

// The login of one request to the command's own origin: the Authorization
// it starts with, and the answer to each 401. Fresh credentials that are
// turned down are wrong, unless the camera only found its nonce stale: that
// is answered once.
class TLoginRound {
public:
    // state: what the command knows of the login; a password that comes
    // during the round is kept there for the rest of the command. digestKey:
    // the client's Digest key, made anew where it does not fit the answer.
    TLoginRound(const TCameraLogin &login, TCameraLogin::TState &state, quint64 generation,
                const THttpUrl &target, std::optional<TDigestKey> &digestKey);

    // The Authorization the request starts with, empty for none; or why the
    // command fails.
    std::variant<QByteArray, QString> First() const;
    // The Authorization to send next after a 401 with this head, the end of
    // answering, or why the command fails. A password not yet known is waited
    // for until waitUntil or the cut-off.
    std::variant<QByteArray, TLoginEnd, QString>
    Answer(const THttpReplyHead &head, std::chrono::steady_clock::time_point waitUntil,
           const TCutOff *cutOff);

private:
    const TCameraLogin &FLogin;
    TCameraLogin::TState &FState;
    const quint64 FGeneration;
    const THttpUrl &FTarget;
    std::optional<TDigestKey> &FDigestKey;
    bool FFresh = false; // the last Authorization was made from the challenge just received
    bool FStaleAnswered = false;
};
