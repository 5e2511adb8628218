#pragma once

#include "keyring.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The control API's access token: 32 bytes from the system's random source
// in base64url without padding, 43 characters. Empty if the system gave none.
QByteArray NewRemoteToken();
// Whether text has that form; what the keyring gives back counts only then.
bool IsRemoteToken(const QByteArray &text);

// Its entry in the keyring, one of the program's own beside the cameras',
// and the entry's name in a keyring manager.
inline const QString RemoteTokenKey = QStringLiteral("remote control token");
inline const QString RemoteTokenLabel = QStringLiteral("Tellvane: remote control token");

// The token the control API takes: loaded from the keyring, made when the API
// is on and there is none, replaced by a new one. Kept in the keyring where
// there is one, otherwise for this run only. Use from the GUI thread; the
// keyring's answers come later, and nothing here waits for them.
class TRemoteToken : public QObject {
    Q_OBJECT

public:
    explicit TRemoteToken(QObject *parent = nullptr);
    TRemoteToken(QStringList modulePaths, std::chrono::milliseconds timeout,
                 QObject *parent = nullptr);

    // Asks the keyring once; after that only make counts. make: the API is
    // on, so a token is made and kept when the keyring holds none or cannot be
    // asked (then for this run only).
    void Load(bool make);
    // token (NewRemoteToken's) in place of the one there was, from now on;
    // the keyring is told to keep it. A load still under way keeps it too.
    void Take(const QByteArray &token);

    // Whether the keyring's answer to the load came.
    bool Loaded() const { return FLoaded; }
    // Empty while there is none.
    QByteArray Token() const { return FToken; }
    // Whether the keyring keeps Token(): empty until it answered for it;
    // false: the token lasts for this run only.
    std::optional<bool> Kept() const { return FKept; }
    // Why it is not kept, as the keyring's last answer told.
    std::optional<TKeyringState> KeyringState() const { return FKeyring.State(); }

signals:
    // Loaded, Token or Kept is another.
    void Changed();
    // Token() is another: loaded, made or taken.
    void TokenChanged();

private:
    void Read(const TKeyringResult &result);
    void Written(const TKeyringResult &result);

    TKeyring FKeyring;
    QByteArray FToken;
    std::optional<bool> FKept;
    bool FLoaded = false;
    bool FLoading = false;
    bool FMake = false;
    bool FTaken = false; // while loading: a token came first, the read's answer gives none
    int FWrites = 0;     // under way; only the last one's answer tells about Token()
};
