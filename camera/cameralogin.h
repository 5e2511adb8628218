#pragma once

#include "challenge.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

class TCutOff;

struct THttpUrl;

// The user name and password of one camera, set on the GUI thread and read by
// the threads that talk to it. The password comes later than the user name
// (from the keyring): until then it is unknown, which is not the same as empty.
//
// It also keeps what the camera's challenges taught, for every connection to
// it (commands, link questions, snapshots, the polled picture): each request
// after the first answers the challenge at once, one request instead of a 401
// and a second. That is a cache of the camera's, not a setting: it changes
// through a const login too.
class TCameraLogin {
public:
    struct TState {
        QString User; // empty: no credentials are ever sent
        std::optional<QString> Password;
        // Counts every change of user or camera: what was learnt of the
        // camera's challenges before belongs to another login.
        quint64 Generation = 0;
    };

    TCameraLogin();
    ~TCameraLogin();
    TCameraLogin(const TCameraLogin &) = delete;
    TCameraLogin &operator=(const TCameraLogin &) = delete;

    // Another user: the password is unknown again. The same user changes nothing.
    void SetUser(const QString &user);
    void SetPassword(const QString &password);
    void Forget(); // the camera changed: its challenges are stale

    TState State() const;

    // One request's answer to a challenge: the nonce count is its own.
    struct TAnswer {
        TAuthMethod Method = TAuthMethod::Basic;
        THttpChallenge Challenge;
        quint32 Count = 0;
    };
    // The next answer to the challenge that url's scheme, host and port sent,
    // nullopt when none is known for the login of that generation, or when it
    // is Basic in the clear to a host that has offered Digest since.
    std::optional<TAnswer> NextAnswer(const THttpUrl &url, quint64 generation) const;
    // A challenge from url to answer from now on, and its first answer. The
    // same challenge again goes on counting: two connections that found the
    // nonce stale at once never send one count twice. Not kept when the
    // generation has moved on.
    TAnswer Learn(const THttpUrl &url, quint64 generation, TAuthMethod method,
                  const THttpChallenge &challenge) const;
    void Unlearn(const THttpUrl &url, quint64 generation) const;
    // Once url's host has offered Digest, it never gets Basic in the clear
    // for the rest of the run, whoever answers in its name; kept across
    // Forget, as the host is named.
    void DigestOffered(const THttpUrl &url) const;
    bool HasOfferedDigest(const THttpUrl &url) const;
    // The state once the password is known or until passes; the cut-off, when
    // set, ends the wait too.
    TState WaitForPassword(std::chrono::steady_clock::time_point until,
                           const TCutOff *cutOff) const;

private:
    void DropStale() const; // FLock held

    mutable std::mutex FLock;
    TState FState;
    // By scheme and host:port, learnt with the login of FLearntGeneration.
    mutable QHash<QByteArray, TAnswer> FLearnt;
    mutable quint64 FLearntGeneration = 0;
    mutable QSet<QByteArray> FDigestHosts;
    const int FKnown; // readable while the password is known
};
