#include "camerapassword.h"

#include "camera.h"
#include "i18n.h"
#include "passwordstore.h"
#include "secretmemory.h"

using namespace Qt::Literals::StringLiterals;

TCameraPassword::TCameraPassword(TCamera &camera, const QString &name, const QString &host,
                                 const QString &user, QObject *parent)
    : QObject(parent)
    , FCamera(camera)
    , FName(name)
    , FHost(host)
    , FUser(user) {
    FCamera.SetUser(user);
}

TCameraPassword::~TCameraPassword() {
    Wipe(FPassword);
}

void TCameraPassword::Start() {
    FStarted = true;
    if (!FUser.isEmpty())
        Store().Read(FHost);
}

QString TCameraPassword::Known() const {
    return FPassword;
}

bool TCameraPassword::Waiting() const {
    return FStarted && !FUser.isEmpty() && !FGiven;
}

std::optional<TKeyringState> TCameraPassword::KeyringState() const {
    return FStore ? FStore->KeyringState() : std::nullopt;
}

void TCameraPassword::Probe() {
    if (const std::optional<TKeyringState> state = KeyringState())
        emit KeyringAnswered(*state);
    else if (!FStore)
        // One question is enough: every keystroke of a user name asks this.
        Store().Read(FHost);
}

void TCameraPassword::Apply(const QString &name, const QString &host, const QString &user,
                            const QString &password, bool passwordEdited) {
    const QString oldName = std::exchange(FName, name);
    const QString oldHost = std::exchange(FHost, host);
    const QString oldUser = std::exchange(FUser, user);
    FGiven = true;
    if (user.isEmpty()) {
        Hold(QString());
        FCamera.SetUser(QString());
        // The entry goes with the user name it belonged to.
        if (!oldUser.isEmpty())
            Store().Remove(oldHost);
        emit LoginChanged();
        return;
    }
    const bool changed = passwordEdited || host != oldHost || user != oldUser;
    if (user != oldUser)
        FCamera.SetUser(user);
    // An untouched field may be older than what the keyring has answered since
    // the dialog opened.
    if (passwordEdited || FPassword.isEmpty())
        Hold(password);
    else
        FCamera.SetPassword(FPassword);
    // A new name relabels the entry in a keyring manager; a password not yet
    // read must not overwrite the stored one.
    if (changed || (name != oldName && !FPassword.isEmpty()))
        Store().Write(host, FPassword, KeyringLabel(name, host));
    emit LoginChanged();
}

TPasswordStore &TCameraPassword::Store() {
    if (!FStore) {
        FStore = std::make_unique<TPasswordStore>();
        connect(FStore.get(), &TPasswordStore::ReadFinished, this, &TCameraPassword::ReadFinished);
        connect(FStore.get(), &TPasswordStore::WriteFinished, this, &TCameraPassword::Answered);
        connect(FStore.get(), &TPasswordStore::RemoveFinished, this, &TCameraPassword::Answered);
        connect(FStore.get(), &TPasswordStore::Unanswered, this, &TCameraPassword::Unanswered);
    }
    return *FStore;
}

void TCameraPassword::ReadFinished(const QString &host, const TKeyringResult &result) {
    // A read for an address or a user name since replaced tells nothing now;
    // one that found nothing leaves the camera with no password rather than waiting.
    if (FStarted && host == FHost && !FUser.isEmpty() && FPassword.isEmpty()) {
        const bool wasGiven = std::exchange(FGiven, true);
        Hold(result.Password);
        if (!wasGiven || !FPassword.isEmpty())
            emit LoginChanged();
    }
    Answered();
}

void TCameraPassword::Unanswered(const QString &host) {
    // Commands and the picture go on without the password; it still counts if it comes.
    if (FStarted && host == FHost && !FUser.isEmpty() && !FGiven) {
        FGiven = true;
        FCamera.SetPassword(FPassword);
        emit LoginChanged();
    }
    Answered();
}

void TCameraPassword::Answered() {
    const std::optional<TKeyringState> state = FStore->KeyringState();
    if (!state)
        return;
    // Once each in the status bar, at once and not behind the camera's own
    // lines that follow it; the dialog tells it every time.
    if (*state == TKeyringState::Silent && !std::exchange(FSilentTold, true))
        emit Notice(Tr(u"main.keyring.silent"_s));
    if (*state == TKeyringState::Locked && !std::exchange(FLockedTold, true))
        emit Notice(Tr(u"settings.keyring.locked"_s));
    emit KeyringAnswered(*state);
}

void TCameraPassword::Hold(const QString &password) {
    QString old = std::exchange(FPassword, password);
    FCamera.SetPassword(FPassword);
    if (!FPassword.isEmpty())
        KeepOutOfCoreDumps();
    // The camera holds the new one by now: the old is ours alone.
    if (old != FPassword)
        Wipe(old);
}
