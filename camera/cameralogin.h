#pragma once

#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

class TCutOff;

// The user name and password of one camera, set on the GUI thread and read by
// the threads that talk to it. The password comes later than the user name
// (from the keyring): until then it is unknown, which is not the same as empty.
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
    // The state once the password is known or until passes; the cut-off, when
    // set, ends the wait too.
    TState WaitForPassword(std::chrono::steady_clock::time_point until,
                           const TCutOff *cutOff) const;

private:
    mutable std::mutex FLock;
    TState FState;
    const int FKnown; // readable while the password is known
};
