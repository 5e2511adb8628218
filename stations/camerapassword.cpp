#include "camerapassword.h"

#include "camera.h"
#include "passwordstore.h"

TCameraPassword::TCameraPassword(TCamera &camera, const QString &host, const QString &user,
                                 QObject *parent)
    : QObject(parent)
    , FCamera(camera)
    , FHost(host)
    , FUser(user) {
    FCamera.SetUser(user);
}

TCameraPassword::~TCameraPassword() = default;

void TCameraPassword::Start() {
    FStarted = true;
    if (!FUser.isEmpty())
        Store().Read(FHost);
}

QString TCameraPassword::Known() const {
    return FPassword;
}

std::optional<bool> TCameraPassword::KeyringAvailable() const {
    return FStore ? FStore->KeyringAvailable() : std::nullopt;
}

void TCameraPassword::Probe() {
    if (KeyringAvailable())
        emit KeyringAnswered(*KeyringAvailable());
    else if (!FStore)
        // One question is enough: every keystroke of a user name asks this.
        Store().Read(FHost);
}

void TCameraPassword::Apply(const QString &host, const QString &user, const QString &password,
                            bool passwordEdited) {
    const QString oldHost = std::exchange(FHost, host);
    const QString oldUser = std::exchange(FUser, user);
    if (user.isEmpty()) {
        FPassword.clear();
        FCamera.SetUser(QString());
        // The entry goes with the user name it belonged to.
        if (!oldUser.isEmpty())
            Store().Remove(oldHost);
        return;
    }
    const bool changed = passwordEdited || host != oldHost || user != oldUser;
    // An untouched field may be older than what the keyring has answered since
    // the dialog opened.
    if (passwordEdited || FPassword.isEmpty())
        FPassword = password;
    if (user != oldUser)
        FCamera.SetUser(user);
    FCamera.SetPassword(FPassword);
    if (changed)
        Store().Write(host, FPassword);
}

TPasswordStore &TCameraPassword::Store() {
    if (!FStore) {
        FStore = std::make_unique<TPasswordStore>();
        connect(FStore.get(), &TPasswordStore::ReadFinished, this, &TCameraPassword::ReadFinished);
        connect(FStore.get(), &TPasswordStore::WriteFinished, this, &TCameraPassword::Answered);
        connect(FStore.get(), &TPasswordStore::RemoveFinished, this, &TCameraPassword::Answered);
    }
    return *FStore;
}

void TCameraPassword::ReadFinished(const QString &host, const TKeyringResult &result) {
    // A read for an address or a user name since replaced tells nothing now;
    // one that found nothing leaves the camera with no password rather than waiting.
    if (FStarted && host == FHost && !FUser.isEmpty() && FPassword.isEmpty()) {
        FPassword = result.Password;
        FCamera.SetPassword(FPassword);
    }
    Answered();
}

void TCameraPassword::Answered() {
    if (const std::optional<bool> available = FStore->KeyringAvailable())
        emit KeyringAnswered(*available);
}
