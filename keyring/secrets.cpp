#include "secretstore.h"

#include <qt6keychain/keychain.h>

#include <QObject>

// The loadable module: QtKeychain, and QtDBus through it, come into the
// process only with this file.
namespace {
// Every camera's entry sits under one service name.
const QString kService = QStringLiteral("Tellvane");

TKeyringResult ResultOf(TKeyringOperation operation, const QKeychain::Job &job) {
    switch (job.error()) {
    case QKeychain::NoError:
        if (operation == TKeyringOperation::Read)
            return {TKeyringOutcome::Done,
                    static_cast<const QKeychain::ReadPasswordJob &>(job).textData(),
                    {}};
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
    void Start(TKeyringOperation operation, const QString &key, const QString &password,
               TDone done) override {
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
        QObject::connect(
            job, &QKeychain::Job::finished, &FAnswers,
            [operation, done](QKeychain::Job *finished) { done(ResultOf(operation, *finished)); });
        job->start();
    }

private:
    QObject FAnswers; // ends the answers of jobs still running when the store goes
};
} // namespace

extern "C" __attribute__((visibility("default"))) TSecretStore *TellvaneCreateSecretStore() {
    return new TQtKeychainStore;
}
