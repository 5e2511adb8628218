#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TCamera;
class TPasswordStore;
struct TKeyringResult;

// The camera's password between the keyring and the camera: read once the
// window is up, handed to the camera as it arrives, written when the settings
// change it. Nothing of the keyring is loaded while there is no user name.
class TCameraPassword : public QObject {
    Q_OBJECT

public:
    TCameraPassword(TCamera &camera, const QString &host, const QString &user,
                    QObject *parent = nullptr);
    ~TCameraPassword() override;

    // Once the first frame is up: asks the keyring for the password, if a user is set.
    void Start();
    // The password known for the camera now; empty until it has arrived.
    QString Known() const;
    // Empty until the keyring has answered once.
    std::optional<bool> KeyringAvailable() const;
    // Finds out whether there is a keyring, for the dialog to tell.
    void Probe();
    // The settings' OK: the camera gets the login at once; the keyring keeps
    // the password for the host, or loses it when the user name went.
    void Apply(const QString &host, const QString &user, const QString &password,
               bool passwordEdited);

signals:
    void KeyringAnswered(bool available);

private:
    TPasswordStore &Store();
    void ReadFinished(const QString &host, const TKeyringResult &result);
    void Answered();

    TCamera &FCamera;
    QString FHost;
    QString FUser;
    QString FPassword;
    bool FStarted = false;
    std::unique_ptr<TPasswordStore> FStore; // made on first use
};
