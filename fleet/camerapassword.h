#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TCamera;
class TPasswordStore;
enum class TKeyringState;
struct TKeyringResult;

// The camera's password between the keyring and the camera: read once the
// window is up, handed to the camera as it arrives, written when the settings
// change it. Nothing of the keyring is loaded while there is no user name.
class TCameraPassword : public QObject {
    Q_OBJECT

public:
    // name: the camera's, as its keyring entry is labelled.
    TCameraPassword(TCamera &camera, const QString &name, const QString &host, const QString &user,
                    QObject *parent = nullptr);
    ~TCameraPassword() override;

    // Once the first frame is up: asks the keyring for the password, if a user is set.
    void Start();
    // The password known for the camera now; empty until it has arrived.
    QString Known() const;
    // Whether the login is still to come: asked for and neither answered nor
    // given up on (TKeyring::kAnswerWithin). What opens with the login waits.
    bool Waiting() const;
    // Empty until the keyring has answered once (or kept silent too long).
    std::optional<TKeyringState> KeyringState() const;
    // Finds out whether there is a keyring, for the dialog to tell.
    void Probe();
    // The settings' OK: the camera gets the login at once; the keyring keeps
    // the password for the host under the camera's name, or loses it when the
    // user name went.
    void Apply(const QString &name, const QString &host, const QString &user,
               const QString &password, bool passwordEdited);

signals:
    void KeyringAnswered(TKeyringState state);
    // Known() changed, or the wait for it ended.
    void LoginChanged();
    // A line for the status bar, once each: the keyring is silent, or locked.
    void Notice(const QString &line);

private:
    TPasswordStore &Store();
    void ReadFinished(const QString &host, const TKeyringResult &result);
    void Unanswered(const QString &host);
    void Answered();
    // The camera, then this, hold password; the old one is wiped.
    void Hold(const QString &password);

    TCamera &FCamera;
    QString FName;
    QString FHost;
    QString FUser;
    QString FPassword;
    bool FStarted = false;
    bool FGiven = false; // the keyring answered for the login, or was given up on
    bool FSilentTold = false;
    bool FLockedTold = false;
    std::unique_ptr<TPasswordStore> FStore; // made on first use
};
