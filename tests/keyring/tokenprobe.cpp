// A second process for the token tests: the control API's token as the
// program holds it, its state on stdout once the keyring has answered.
//   tokenprobe load|make|renew|store [TIMEOUT_MS] [TEXT]
// load reads it; make reads it and makes one if there is none; renew reads it
// and takes a new one; store writes TEXT as the entry as it is. Prints
// "TOKEN WHERE STATE": TOKEN or "none", WHERE "kept", "thisrun" or "-" (not
// told), STATE the keyring's ("available", "locked", "missing", "silent").
#include "remotetoken.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {
QString StateWord(std::optional<TKeyringState> state) {
    switch (state.value_or(TKeyringState::Silent)) {
    case TKeyringState::Available:
        return u"available"_s;
    case TKeyringState::Locked:
        return u"locked"_s;
    case TKeyringState::Missing:
        return u"missing"_s;
    case TKeyringState::Silent:
        break;
    }
    return u"silent"_s;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString operation = args.at(1);
    const std::chrono::milliseconds timeout{args.value(2).toInt()};
    const QStringList modules = KeyringModulePaths(QCoreApplication::applicationDirPath());
    const std::chrono::milliseconds wait =
        timeout.count() > 0 ? timeout : TKeyring::kDefaultTimeout;
    QTextStream out(stdout);
    if (operation == u"store") {
        TKeyring keyring(modules, wait);
        QObject::connect(&keyring, &TKeyring::WriteFinished, &app, &QCoreApplication::quit);
        keyring.WriteEntry(RemoteTokenKey, args.value(3), RemoteTokenLabel);
        return app.exec();
    }
    TRemoteToken token(modules, wait);
    const bool renew = operation == u"renew";
    bool renewed = false;
    QObject::connect(&token, &TRemoteToken::Changed, &app, [&] {
        if (!token.Loaded())
            return;
        if (renew && !renewed) {
            renewed = true;
            token.Take(NewRemoteToken());
            return;
        }
        // A token taken is told once the keyring answered for it.
        if (!token.Token().isEmpty() && !token.Kept() && operation != u"load")
            return;
        const QString where = !token.Kept() ? u"-"_s : *token.Kept() ? u"kept"_s : u"thisrun"_s;
        out << (token.Token().isEmpty() ? u"none"_s : QString::fromLatin1(token.Token())) << ' '
            << where << ' ' << StateWord(token.KeyringState()) << Qt::endl;
        app.quit();
    });
    if (operation != u"load" && operation != u"make" && !renew)
        return 2;
    token.Load(operation == u"make");
    return app.exec();
}
