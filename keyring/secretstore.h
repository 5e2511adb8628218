#pragma once

#include <QString>

#include <functional>

// What one keyring operation asks for and how it ended. Shared by the
// application and the module that talks to the keyring, which are built
// together from one tree.
enum class TKeyringOperation { Read, Write, Remove };

enum class TKeyringOutcome {
    Done,       // read: found; write: stored; remove: gone
    NotFound,   // no entry for that camera
    Locked,     // a keyring that is locked: nothing read, written or removed
    Unavailable // no keyring service, no session bus, no module or no answer in time
};

struct TKeyringResult {
    TKeyringOutcome Outcome = TKeyringOutcome::Unavailable;
    QString Password; // a read that found one only
    QString Message;  // why it is unavailable; never holds the password
};

// The keyring as the module offers it: used on one thread, which runs an
// event loop, and answers on that thread.
class TSecretStore {
public:
    using TDone = std::function<void(const TKeyringResult &result)>;

    virtual ~TSecretStore() = default;
    // password and label (the entry's name in a keyring manager) are used by
    // Write only; the store wipes the password once it has handed it on.
    virtual void Start(TKeyringOperation operation, const QString &key, QString &password,
                       const QString &label, TDone done) = 0;
};

// The module's one entry point: a new store the caller owns.
using TCreateSecretStore = TSecretStore *(*)();
inline constexpr char kCreateSecretStore[] = "TellvaneCreateSecretStore";
