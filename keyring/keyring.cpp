#include "keyring.h"

#include "mailbox.h"
#include "secretmemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>

#include <memory>

using namespace Qt::StringLiterals;

class TKeyringWorker;

// Requests go to the keyring thread, answers come back to the GUI thread.
// Shared by the keyring and its worker, either of which may go first.
struct TKeyringMailbox {
    struct TRequest {
        quint64 Id = 0;
        TKeyringOperation Operation = TKeyringOperation::Read;
        QString Key;
        QString Password;
        QString Label;
    };
    struct TAnswer {
        quint64 Id = 0;
        TKeyringResult Result;
    };
    TKeyringMailbox(QThread *keyringThread, TKeyring *keyring);

    // Set before the first request; read on the keyring thread, where it is deleted.
    QPointer<TKeyringWorker> Worker;
    TMailbox<TRequest> Requests;
    TMailbox<TAnswer> Answers;
};

// Loads the module and runs the operations on the keyring thread.
class TKeyringWorker : public QObject {
    Q_OBJECT

public:
    TKeyringWorker(QStringList modulePaths, std::shared_ptr<TKeyringMailbox> mailbox)
        : FModulePaths(std::move(modulePaths))
        , FMailbox(std::move(mailbox)) {}

    void Start(TKeyringMailbox::TRequest &request) {
        if (!FStore && !Load()) {
            Wipe(request.Password);
            Answer(request.Id, {TKeyringOutcome::Unavailable, {}, FLoadError});
            return;
        }
        FStore->Start(
            request.Operation, request.Key, request.Password, request.Label,
            [this, id = request.Id](const TKeyringResult &result) { Answer(id, result); });
        Wipe(request.Password);
    }

private:
    // Once; the module stays mapped, as QtKeychain keeps state in it.
    bool Load() {
        if (!FLoadError.isEmpty())
            return false;
        for (const QString &path : std::as_const(FModulePaths)) {
            if (!QFileInfo::exists(path))
                continue;
            void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                FLoadError = QString::fromLocal8Bit(dlerror());
                return false;
            }
            auto create = reinterpret_cast<TCreateSecretStore>(dlsym(handle, kCreateSecretStore));
            if (!create) {
                FLoadError = u"Missing function "_s + QLatin1StringView(kCreateSecretStore);
                return false;
            }
            FStore.reset(create());
            return true;
        }
        FLoadError = u"No keyring module in "_s + FModulePaths.join(u", "_s);
        return false;
    }

    void Answer(quint64 id, const TKeyringResult &result) {
        if (!result.Password.isEmpty())
            KeepOutOfCoreDumps();
        FMailbox->Answers.Post({id, result});
    }

    QStringList FModulePaths;
    const std::shared_ptr<TKeyringMailbox> FMailbox;
    std::unique_ptr<TSecretStore> FStore;
    QString FLoadError;
};

namespace {
// Ends with the application, once a D-Bus call that blocks it has given up.
class TKeyringThread : public QThread {
public:
    using QThread::QThread;
    ~TKeyringThread() override {
        quit();
        wait();
    }
};

// One for the whole process, started on first use: QtKeychain queues its jobs
// in an object of the thread that used it first, so that thread must last.
QThread *KeyringThread() {
    static QPointer<QThread> thread;
    if (!thread) {
        thread = new TKeyringThread(QCoreApplication::instance());
        thread->setObjectName(u"keyring"_s);
        thread->start();
    }
    return thread;
}
} // namespace

TKeyringMailbox::TKeyringMailbox(QThread *keyringThread, TKeyring *keyring)
    : Requests(TMailboxKind::Queue, keyringThread,
               [this](TRequest &&request) {
                   if (Worker)
                       Worker->Start(request);
                   Wipe(request.Password);
               })
    , Answers(TMailboxKind::Queue, keyring->thread(),
              [keyring = QPointer(keyring)](TAnswer &&answer) {
                  if (keyring)
                      keyring->Answer(answer.Id, answer.Result);
                  else
                      Wipe(answer.Result.Password);
              }) {}

QString KeyringKey(const QString &host) {
    return u"camera "_s + host;
}

QString KeyringLabel(const QString &name, const QString &host) {
    return u"Tellvane: "_s + name + u" ("_s + host + u')';
}

QStringList KeyringModulePaths(const QString &applicationDir) {
    return {applicationDir + u'/' + QStringLiteral(TELLVANE_KEYRING_INSTALLED_MODULE),
            QStringLiteral(TELLVANE_KEYRING_BUILT_MODULE)};
}

TKeyring::TKeyring(QObject *parent)
    : TKeyring(KeyringModulePaths(QCoreApplication::applicationDirPath()), kDefaultTimeout,
               parent) {}

TKeyring::TKeyring(QStringList modulePaths, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , FModulePaths(std::move(modulePaths))
    , FTimeout(timeout) {}

TKeyring::~TKeyring() {
    if (FWorker)
        FWorker->deleteLater();
}

void TKeyring::Read(const QString &host) {
    Start(TKeyringOperation::Read, host, KeyringKey(host), {}, {});
}

void TKeyring::Write(const QString &host, const QString &password, const QString &label) {
    Start(TKeyringOperation::Write, host, KeyringKey(host), password, label);
}

void TKeyring::Remove(const QString &host) {
    Start(TKeyringOperation::Remove, host, KeyringKey(host), {}, {});
}

void TKeyring::ReadEntry(const QString &key) {
    Start(TKeyringOperation::Read, key, key, {}, {});
}

void TKeyring::WriteEntry(const QString &key, const QString &secret, const QString &label) {
    Start(TKeyringOperation::Write, key, key, secret, label);
}

std::optional<TKeyringState> TKeyring::State() const {
    return FState;
}

std::optional<bool> TKeyring::Available() const {
    return FState ? std::optional(*FState == TKeyringState::Available) : std::nullopt;
}

void TKeyring::Start(TKeyringOperation operation, const QString &name, const QString &key,
                     const QString &password, const QString &label) {
    if (!password.isEmpty())
        KeepOutOfCoreDumps();
    if (!FWorker) {
        QThread *thread = KeyringThread();
        FMailbox = std::make_shared<TKeyringMailbox>(thread, this);
        FWorker = new TKeyringWorker(FModulePaths, FMailbox);
        FWorker->moveToThread(thread);
        // Deleted by this object's destructor, or as the thread ends if that comes first.
        connect(thread, &QThread::finished, FWorker, &QObject::deleteLater);
        FMailbox->Worker = FWorker;
    }
    const quint64 id = FNextId++;
    FPending.insert(id, {operation, name});
    FMailbox->Requests.Post({id, operation, key, password, label});
    // A timeout as short tells it by itself.
    if (FTimeout > kAnswerWithin)
        QTimer::singleShot(kAnswerWithin, this, [this, id] {
            const auto pending = FPending.constFind(id);
            if (pending == FPending.cend())
                return;
            FState = TKeyringState::Silent;
            emit Unanswered(pending->Name);
        });
    QTimer::singleShot(FTimeout, this, [this, id] {
        TKeyringResult timedOut{
            TKeyringOutcome::Unavailable, {}, u"The keyring did not answer in time"_s};
        Answer(id, timedOut, true);
    });
}

void TKeyring::Answer(quint64 id, TKeyringResult &result, bool timedOut) {
    const auto pending = FPending.constFind(id);
    if (pending == FPending.cend()) {
        Wipe(result.Password);
        return; // already answered by the timeout, or the late answer after it
    }
    const TPending done = *pending;
    FPending.erase(pending);
    switch (result.Outcome) {
    case TKeyringOutcome::Done:
    case TKeyringOutcome::NotFound:
        FState = TKeyringState::Available;
        break;
    case TKeyringOutcome::Locked:
        FState = TKeyringState::Locked;
        break;
    case TKeyringOutcome::Unavailable:
        FState = timedOut ? TKeyringState::Silent : TKeyringState::Missing;
        break;
    }
    switch (done.Operation) {
    case TKeyringOperation::Read:
        emit ReadFinished(done.Name, result);
        break;
    case TKeyringOperation::Write:
        emit WriteFinished(done.Name, result);
        break;
    case TKeyringOperation::Remove:
        emit RemoveFinished(done.Name, result);
        break;
    }
    // The receivers took what they keep.
    Wipe(result.Password);
}

#include "keyring.moc"
