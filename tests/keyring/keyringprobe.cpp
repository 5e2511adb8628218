// A second process for the keyring tests: one operation, its answer on stdout.
//   keyringprobe read|write|remove|runonly HOST [PASSWORD] [TIMEOUT_MS] [LABEL]
// Prints the outcome ("done", "notfound", "locked", "unavailable"), for a
// read that found one the password after it, and before it "unanswered" when
// the keyring kept silent too long; runonly writes through TPasswordStore and
// reads back, one line each; readheld reads, prints the answer and
// "dumpable N" (prctl's), lets go of the answer and waits for the end of stdin.
#include "passwordstore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sys/prctl.h>

#include <cstdio>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {
QString Line(const TKeyringResult &result) {
    switch (result.Outcome) {
    case TKeyringOutcome::Done:
        return result.Password.isEmpty() ? u"done"_s : u"done "_s + result.Password;
    case TKeyringOutcome::NotFound:
        return u"notfound"_s;
    case TKeyringOutcome::Locked:
        return u"locked"_s;
    case TKeyringOutcome::Unavailable:
        break;
    }
    return u"unavailable"_s;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString operation = args.at(1);
    const QString host = args.at(2);
    const QString password = args.value(3);
    const std::chrono::milliseconds timeout{args.value(4).toInt()};
    const QString label = args.value(5);
    TPasswordStore store(KeyringModulePaths(QCoreApplication::applicationDirPath()),
                         timeout.count() > 0 ? timeout : TKeyring::kDefaultTimeout);
    QTextStream out(stdout);
    auto print = [&out](const QString &, const TKeyringResult &result) {
        out << Line(result) << Qt::endl;
    };
    if (operation == u"readheld")
        // Nothing of the password in this process's own output buffers.
        QObject::connect(&store, &TPasswordStore::ReadFinished, &app,
                         [&out](const QString &, const TKeyringResult &result) {
                             out << (result.Password.isEmpty() ? Line(result) : u"found"_s)
                                 << Qt::endl;
                         });
    else
        QObject::connect(&store, &TPasswordStore::ReadFinished, &app, print);
    QObject::connect(&store, &TPasswordStore::RemoveFinished, &app, print);
    QObject::connect(&store, &TPasswordStore::Unanswered, &app,
                     [&out] { out << "unanswered" << Qt::endl; });
    if (operation == u"readheld")
        QObject::connect(&store, &TPasswordStore::ReadFinished, &app,
                         [&out] { out << "dumpable " << ::prctl(PR_GET_DUMPABLE) << Qt::endl; });
    QObject::connect(&store, &TPasswordStore::ReadFinished, &app, &QCoreApplication::quit);
    QObject::connect(&store, &TPasswordStore::RemoveFinished, &app, &QCoreApplication::quit);
    QObject::connect(&store, &TPasswordStore::WriteFinished, &app,
                     [&](const QString &written, const TKeyringResult &result) {
                         print(written, result);
                         if (operation == u"runonly")
                             store.Read(written);
                         else
                             app.quit();
                     });
    if (operation == u"read" || operation == u"readheld")
        store.Read(host);
    else if (operation == u"write" || operation == u"runonly")
        store.Write(host, password, label);
    else if (operation == u"remove")
        store.Remove(host);
    else
        return 2;
    const int result = app.exec();
    if (operation == u"readheld")
        // Its memory is searched meanwhile.
        while (std::cin.get() != EOF) {
        }
    return result;
}
