#pragma once

#include "secretstore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class TKeyringWorker;
struct TKeyringMailbox;

// The keyring entry of the camera at host ("host:port" as configured, e.g.
// "192.0.2.7:80" or "[2001:db8::7]:80"): "camera " and that text, under the
// service "Tellvane". One entry per camera address.
QString KeyringKey(const QString &host);
// The entry's name in a keyring manager: the program's, the camera's name and
// its address, so that one camera's entry is told from another's.
QString KeyringLabel(const QString &name, const QString &host);

// What the keyring's answers told last.
enum class TKeyringState {
    Available,
    Locked,  // there, but locked: it neither gives nor keeps passwords
    Missing, // no keyring service, no session bus or no module
    Silent   // no answer within TKeyring::kAnswerWithin, or none at all
};

// Where the keyring module may be, in this order: in the library folder of
// an installed program in applicationDir, then where this tree built it.
QStringList KeyringModulePaths(const QString &applicationDir);

// Camera passwords, and entries of the program's own, in the system keyring
// (the Secret Service on Linux). The
// module that speaks to it, and with it QtKeychain and D-Bus, is loaded only
// by the first operation, on a thread of its own that lasts as long as the
// application object, so that nothing here waits.
// Use from the GUI thread; each operation answers later with its signal.
class TKeyring : public QObject {
    Q_OBJECT

public:
    // An answer later than this counts as "unavailable": a keyring that
    // hangs in D-Bus activation must not hold the dialog.
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // Still unanswered by then, an operation is told as Unanswered: commands
    // and the picture stop waiting for its password, which still counts if it comes.
    static constexpr std::chrono::milliseconds kAnswerWithin{2000};

    explicit TKeyring(QObject *parent = nullptr);
    TKeyring(QStringList modulePaths, std::chrono::milliseconds timeout, QObject *parent = nullptr);
    // An operation still running is dropped, unanswered.
    ~TKeyring() override;

    void Read(const QString &host);
    // label: the entry's name in a keyring manager.
    void Write(const QString &host, const QString &password, const QString &label);
    void Remove(const QString &host);
    // An entry of the program's own rather than a camera's, under the same
    // service: key is its key as it is, and the answers name it by key.
    void ReadEntry(const QString &key);
    void WriteEntry(const QString &key, const QString &secret, const QString &label);

    // Empty until the first answer or kAnswerWithin; then what the last one told.
    std::optional<TKeyringState> State() const;
    // Empty as State; then whether the last answer came from a keyring that works.
    std::optional<bool> Available() const;

signals:
    void ReadFinished(const QString &host, const TKeyringResult &result);
    void WriteFinished(const QString &host, const TKeyringResult &result);
    void RemoveFinished(const QString &host, const TKeyringResult &result);
    // The operation for host has not been answered within kAnswerWithin.
    void Unanswered(const QString &host);

private:
    friend struct TKeyringMailbox; // hands the worker's answers over
    struct TPending {
        TKeyringOperation Operation;
        QString Name;
    };

    // name: what the answers carry; key: the entry's.
    void Start(TKeyringOperation operation, const QString &name, const QString &key,
               const QString &password, const QString &label);
    // timedOut: the answer is the timeout's own.
    void Answer(quint64 id, TKeyringResult &result, bool timedOut = false);

    QStringList FModulePaths;
    std::chrono::milliseconds FTimeout;
    // Made with the worker and shared with it, as it may outlive this object.
    std::shared_ptr<TKeyringMailbox> FMailbox;
    QPointer<TKeyringWorker> FWorker; // lives in the keyring thread
    QHash<quint64, TPending> FPending;
    quint64 FNextId = 0;
    std::optional<TKeyringState> FState;
};
