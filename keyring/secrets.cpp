#include "secretmemory.h"
#include "secretstore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

// The loadable module: QtKeychain, and QtDBus through it, come into the
// process only with this file.
namespace {
// Every camera's entry sits under one service name.
const QString kService = QStringLiteral("Tellvane");

// The Secret Service, asked directly for what QtKeychain does not tell: whether
// the keyring is locked, and the entries' labels.
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The lookup attributes QtKeychain gives an entry in the Secret Service.
using TAttributes = QMap<QString, QString>;
TAttributes EntryAttributes(const QString &key) {
    return {{QStringLiteral("user"), key},
            {QStringLiteral("server"), kService},
            {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
}

// Calls method and hands the reply to done, on the calling thread, in context.
void Call(QObject *context, const QDBusMessage &message,
          const std::function<void(const QDBusMessage &reply)> &done) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus a call never finishes.
    if (!bus.isConnected()) {
        done(QDBusMessage());
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         done(finished->reply());
                     });
}

// Whether the collection that takes new entries is locked; false where there
// is no Secret Service (another keyring behind QtKeychain) or none is named.
void AskLocked(QObject *context, const std::function<void(bool locked)> &done) {
    QDBusMessage alias = QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kServiceInterface,
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    Call(context, alias, [context, done](const QDBusMessage &reply) {
        const QString collection =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path()
                : QString();
        if (collection.isEmpty() || collection == u'/') {
            done(false);
            return;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(kSecrets, collection, kProperties,
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        Call(context, get, [done](const QDBusMessage &locked) {
            done(locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty() &&
                 qvariant_cast<QDBusVariant>(locked.arguments().first()).variant().toBool());
        });
    });
}

// Names the entry of key in a keyring manager; its lookup attributes stay.
void Label(QObject *context, const QString &key, const QString &label,
           const std::function<void()> &done) {
    QDBusMessage search = QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kServiceInterface,
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(EntryAttributes(key));
    Call(context, search, [context, label, done](const QDBusMessage &reply) {
        QList<QDBusObjectPath> unlocked;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
        if (unlocked.isEmpty()) {
            done();
            return;
        }
        auto left = std::make_shared<qsizetype>(unlocked.size());
        for (const QDBusObjectPath &item : std::as_const(unlocked)) {
            QDBusMessage set = QDBusMessage::createMethodCall(kSecrets, item.path(), kProperties,
                                                              QStringLiteral("Set"));
            set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
                << QVariant::fromValue(QDBusVariant(label));
            Call(context, set, [left, done](const QDBusMessage &) {
                if (--*left == 0)
                    done();
            });
        }
    });
}

TKeyringResult ResultOf(TKeyringOperation operation, QKeychain::Job &job) {
    switch (job.error()) {
    case QKeychain::NoError:
        if (operation == TKeyringOperation::Read) {
            auto &read = static_cast<QKeychain::ReadPasswordJob &>(job);
            TKeyringResult found{TKeyringOutcome::Done, read.textData(), {}};
            // The job's bytes are its own and it is done with them; the
            // password lives on in found only.
            QByteArray held = read.binaryData();
            ::explicit_bzero(const_cast<char *>(held.constData()), held.size());
            return found;
        }
        return {TKeyringOutcome::Done, {}, {}};
    case QKeychain::EntryNotFound:
        return {TKeyringOutcome::NotFound, {}, {}};
    default:
        // QtKeychain's texts name the service or the bus, never the secret.
        return {TKeyringOutcome::Unavailable, {}, job.errorString()};
    }
}

class TQtKeychainStore final : public TSecretStore {
public:
    TQtKeychainStore() { qDBusRegisterMetaType<TAttributes>(); }

    void Start(TKeyringOperation operation, const QString &key, QString &password,
               const QString &label, TDone done) override {
        // A locked keyring would ask for its password in a prompt that may
        // never come: it is told as locked and left alone.
        AskLocked(&FAnswers, [this, operation, key, password = std::exchange(password, {}), label,
                              done](bool locked) mutable {
            if (locked) {
                Wipe(password);
                done({TKeyringOutcome::Locked, {}, {}});
                return;
            }
            Run(operation, key, password, label, done);
            Wipe(password);
        });
    }

private:
    void Run(TKeyringOperation operation, const QString &key, const QString &password,
             const QString &label, const TDone &done) {
        QKeychain::Job *job = nullptr;
        switch (operation) {
        case TKeyringOperation::Read:
            job = new QKeychain::ReadPasswordJob(kService);
            break;
        case TKeyringOperation::Write: {
            auto *write = new QKeychain::WritePasswordJob(kService);
            write->setTextData(password);
            job = write;
            break;
        }
        case TKeyringOperation::Remove:
            job = new QKeychain::DeletePasswordJob(kService);
            break;
        }
        job->setKey(key);
        // A job is deleted only by itself, once it has finished: libsecret
        // still calls into a job that was deleted while its call was under way.
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, &FAnswers,
                         [this, operation, key, label, done](QKeychain::Job *finished) {
                             Finished(operation, key, label, done, *finished);
                         });
        job->start();
    }

    void Finished(TKeyringOperation operation, const QString &key, const QString &label,
                  const TDone &done, QKeychain::Job &job) {
        TKeyringResult result = ResultOf(operation, job);
        if (result.Outcome == TKeyringOutcome::Done && operation == TKeyringOperation::Write &&
            !label.isEmpty()) {
            Label(&FAnswers, key, label, [done, result] { done(result); });
            return;
        }
        if (result.Outcome != TKeyringOutcome::Done) {
            // A keyring locked meanwhile reads as empty or failing: say which.
            AskLocked(&FAnswers, [done, result](bool locked) {
                done(locked ? TKeyringResult{TKeyringOutcome::Locked, {}, {}} : result);
            });
            return;
        }
        done(result);
        Wipe(result.Password);
    }

    QObject FAnswers; // ends the answers of jobs still running when the store goes
};
} // namespace

extern "C" __attribute__((visibility("default"))) TSecretStore *TellvaneCreateSecretStore() {
    return new TQtKeychainStore;
}
