#include "passwordstore.h"

#include "secretmemory.h"

#include <QCoreApplication>

TPasswordStore::TPasswordStore(QObject *parent)
    : TPasswordStore(KeyringModulePaths(QCoreApplication::applicationDirPath()),
                     TKeyring::kDefaultTimeout, parent) {}

TPasswordStore::TPasswordStore(QStringList modulePaths, std::chrono::milliseconds timeout,
                               QObject *parent)
    : QObject(parent)
    , FKeyring(std::move(modulePaths), timeout)
    , FRunOnlyReads(TMailboxKind::Queue, thread(), [this](TRunOnlyRead &&read) {
        emit ReadFinished(read.Host, {TKeyringOutcome::Done, read.Password, {}});
    }) {
    connect(&FKeyring, &TKeyring::ReadFinished, this, &TPasswordStore::ReadFinished);
    connect(&FKeyring, &TKeyring::WriteFinished, this, &TPasswordStore::Written);
    connect(&FKeyring, &TKeyring::RemoveFinished, this, &TPasswordStore::RemoveFinished);
    connect(&FKeyring, &TKeyring::Unanswered, this, &TPasswordStore::Unanswered);
}

void TPasswordStore::Read(const QString &host) {
    const auto runOnly = FRunOnly.constFind(host);
    if (runOnly == FRunOnly.cend()) {
        FKeyring.Read(host);
        return;
    }
    FRunOnlyReads.Post({host, *runOnly});
}

void TPasswordStore::Write(const QString &host, const QString &password, const QString &label) {
    // Kept from now on, so that a read before the keyring's answer finds it.
    Forget(host);
    FRunOnly.insert(host, password);
    FKeyring.Write(host, password, label);
}

void TPasswordStore::Remove(const QString &host) {
    Forget(host);
    FKeyring.Remove(host);
}

std::optional<TKeyringState> TPasswordStore::KeyringState() const {
    return FKeyring.State();
}

std::optional<bool> TPasswordStore::KeyringAvailable() const {
    return FKeyring.Available();
}

void TPasswordStore::Written(const QString &host, const TKeyringResult &result) {
    if (result.Outcome == TKeyringOutcome::Done)
        Forget(host);
    emit WriteFinished(host, result);
}

void TPasswordStore::Forget(const QString &host) {
    const auto runOnly = FRunOnly.find(host);
    if (runOnly == FRunOnly.end())
        return;
    Wipe(*runOnly);
    FRunOnly.erase(runOnly);
}
