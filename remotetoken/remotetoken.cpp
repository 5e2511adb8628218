#include "remotetoken.h"

#include "secretmemory.h"

#include <QCoreApplication>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t TokenBytes = 32;
constexpr qsizetype TokenLength = 43; // base64 of 32 bytes, without its padding
} // namespace

QByteArray NewRemoteToken() {
    std::array<char, TokenBytes> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        const ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        filled += std::size_t(got);
    }
    QByteArray raw(random.data(), qsizetype(random.size()));
    ::explicit_bzero(random.data(), random.size());
    QByteArray token = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    Wipe(raw);
    return token;
}

bool IsRemoteToken(const QByteArray &text) {
    return text.size() == TokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

TRemoteToken::TRemoteToken(QObject *parent)
    : TRemoteToken(KeyringModulePaths(QCoreApplication::applicationDirPath()),
                   TKeyring::kDefaultTimeout, parent) {}

TRemoteToken::TRemoteToken(QStringList modulePaths, std::chrono::milliseconds timeout,
                           QObject *parent)
    : QObject(parent)
    , FKeyring(std::move(modulePaths), timeout) {
    connect(&FKeyring, &TKeyring::ReadFinished, this,
            [this](const QString &, const TKeyringResult &result) { Read(result); });
    connect(&FKeyring, &TKeyring::WriteFinished, this,
            [this](const QString &, const TKeyringResult &result) { Written(result); });
}

void TRemoteToken::Load(bool make) {
    FMake = FMake || make;
    if (FLoaded) {
        if (FMake && FToken.isEmpty())
            Take(NewRemoteToken());
        return;
    }
    if (FLoading)
        return;
    FLoading = true;
    FKeyring.ReadEntry(RemoteTokenKey);
}

void TRemoteToken::Take(const QByteArray &token) {
    if (token.isEmpty() || token == FToken)
        return;
    FToken = token;
    FTaken = FLoading;
    FKept.reset();
    ++FWrites;
    FKeyring.WriteEntry(RemoteTokenKey, QString::fromLatin1(token), RemoteTokenLabel);
    emit TokenChanged();
    emit Changed();
}

void TRemoteToken::Read(const TKeyringResult &result) {
    FLoading = false;
    FLoaded = true;
    if (std::exchange(FTaken, false)) {
        emit Changed();
        return;
    }
    QByteArray stored = result.Password.toLatin1();
    if (result.Outcome == TKeyringOutcome::Done && IsRemoteToken(stored)) {
        FToken = stored;
        FKept = true;
        emit TokenChanged();
        emit Changed();
        return;
    }
    Wipe(stored);
    // None, one that is no token, or no keyring to ask.
    if (FMake)
        Take(NewRemoteToken());
    emit Changed();
}

void TRemoteToken::Written(const TKeyringResult &result) {
    if (--FWrites > 0)
        return;
    FKept = result.Outcome == TKeyringOutcome::Done;
    emit Changed();
}
