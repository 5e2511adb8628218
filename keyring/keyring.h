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

// Where the keyring module may be, in this order: in the library folder of
// an installed program in applicationDir, then where this tree built it.
QStringList KeyringModulePaths(const QString &applicationDir);

// Camera passwords in the system keyring (the Secret Service on Linux). The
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

    explicit TKeyring(QObject *parent = nullptr);
    TKeyring(QStringList modulePaths, std::chrono::milliseconds timeout, QObject *parent = nullptr);
    // An operation still running is dropped, unanswered.
    ~TKeyring() override;

    void Read(const QString &host);
    void Write(const QString &host, const QString &password);
    void Remove(const QString &host);

    // Empty until the first answer; then whether the last one reached a keyring.
    std::optional<bool> Available() const;

signals:
    void ReadFinished(const QString &host, const TKeyringResult &result);
    void WriteFinished(const QString &host, const TKeyringResult &result);
    void RemoveFinished(const QString &host, const TKeyringResult &result);

private:
    struct TPending {
        TKeyringOperation Operation;
        QString Host;
    };

    void Start(TKeyringOperation operation, const QString &host, const QString &password);
    void AnswerNext(); // one from the worker
    void Answer(quint64 id, const TKeyringResult &result);

    QStringList FModulePaths;
    std::chrono::milliseconds FTimeout;
    // Shared with the worker, which may outlive this object.
    const std::shared_ptr<TKeyringMailbox> FMailbox;
    QPointer<TKeyringWorker> FWorker; // lives in the keyring thread
    QHash<quint64, TPending> FPending;
    quint64 FNextId = 0;
    std::optional<bool> FAvailable;
};
