#pragma once

#include "keyring.h"
#include "mailbox.h"

#include <QHash>
#include <QObject>

// The camera passwords: in the keyring where there is one, otherwise kept in
// memory for this run only and written nowhere. Same answers as TKeyring; a
// write that found no keyring, or a locked one, still answers so (with the
// reason), and what it wrote is read back from memory until the program ends.
class TPasswordStore : public QObject {
    Q_OBJECT

public:
    explicit TPasswordStore(QObject *parent = nullptr);
    TPasswordStore(QStringList modulePaths, std::chrono::milliseconds timeout,
                   QObject *parent = nullptr);

    void Read(const QString &host);
    void Write(const QString &host, const QString &password, const QString &label);
    void Remove(const QString &host);

    // As TKeyring's.
    std::optional<TKeyringState> KeyringState() const;
    std::optional<bool> KeyringAvailable() const;

signals:
    void ReadFinished(const QString &host, const TKeyringResult &result);
    void WriteFinished(const QString &host, const TKeyringResult &result);
    void RemoveFinished(const QString &host, const TKeyringResult &result);
    void Unanswered(const QString &host);

private:
    void Written(const QString &host, const TKeyringResult &result);
    void Forget(const QString &host);

    struct TRunOnlyRead {
        QString Host;
        QString Password;
    };

    TKeyring FKeyring;
    QHash<QString, QString> FRunOnly;     // host -> password, while no keyring took it
    TMailbox<TRunOnlyRead> FRunOnlyReads; // answered later, as from the keyring
};
