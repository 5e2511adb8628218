#include "keyring.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>

#include <memory>

using namespace Qt::StringLiterals;

// Loads the module and runs the operations on the keyring thread.
class TKeyringWorker : public QObject {
    Q_OBJECT

public:
    explicit TKeyringWorker(QStringList modulePaths)
        : FModulePaths(std::move(modulePaths)) {}

    void Start(quint64 id, TKeyringOperation operation, const QString &key,
               const QString &password) {
        if (!FStore && !Load()) {
            emit Finished(id, {TKeyringOutcome::Unavailable, {}, FLoadError});
            return;
        }
        FStore->Start(operation, key, password,
                      [this, id](const TKeyringResult &result) { emit Finished(id, result); });
    }

signals:
    void Finished(quint64 id, const TKeyringResult &result);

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

    QStringList FModulePaths;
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

QString KeyringKey(const QString &host) {
    return u"camera "_s + host;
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
    Start(TKeyringOperation::Read, host, {});
}

void TKeyring::Write(const QString &host, const QString &password) {
    Start(TKeyringOperation::Write, host, password);
}

void TKeyring::Remove(const QString &host) {
    Start(TKeyringOperation::Remove, host, {});
}

std::optional<bool> TKeyring::Available() const {
    return FAvailable;
}

void TKeyring::Start(TKeyringOperation operation, const QString &host, const QString &password) {
    if (!FWorker) {
        QThread *thread = KeyringThread();
        FWorker = new TKeyringWorker(FModulePaths);
        FWorker->moveToThread(thread);
        // Deleted by this object's destructor, or as the thread ends if that comes first.
        connect(thread, &QThread::finished, FWorker, &QObject::deleteLater);
        connect(FWorker, &TKeyringWorker::Finished, this, &TKeyring::Answer);
    }
    const quint64 id = FNextId++;
    FPending.insert(id, {operation, host});
    QMetaObject::invokeMethod(
        FWorker,
        [worker = FWorker.data(), id, operation, key = KeyringKey(host), password] {
            worker->Start(id, operation, key, password);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(FTimeout, this, [this, id] {
        Answer(id, {TKeyringOutcome::Unavailable, {}, u"The keyring did not answer in time"_s});
    });
}

void TKeyring::Answer(quint64 id, const TKeyringResult &result) {
    const auto pending = FPending.constFind(id);
    if (pending == FPending.cend())
        return; // already answered by the timeout, or the late answer after it
    const TPending done = *pending;
    FPending.erase(pending);
    FAvailable = result.Outcome != TKeyringOutcome::Unavailable;
    switch (done.Operation) {
    case TKeyringOperation::Read:
        emit ReadFinished(done.Host, result);
        break;
    case TKeyringOperation::Write:
        emit WriteFinished(done.Host, result);
        break;
    case TKeyringOperation::Remove:
        emit RemoveFinished(done.Host, result);
        break;
    }
}

#include "keyring.moc"
