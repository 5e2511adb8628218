#include "presetpictureloader.h"

#include <QMetaObject>

TPresetPictureLoader::TPresetPictureLoader(const QString &root, QObject *parent)
    : QObject(parent)
    , FCache(root) {}

TPresetPictureLoader::~TPresetPictureLoader() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TPresetPictureLoader::Load(quint64 ticket, const QString &host, const QList<int> &presets) {
    {
        std::lock_guard lock(FLock);
        FWaiting = TRequest{ticket, host, presets};
    }
    FChanged.notify_one();
    if (!FThread.joinable())
        FThread = std::thread(&TPresetPictureLoader::Run, this);
}

bool TPresetPictureLoader::NextRequest(TRequest &request) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FStopping || FWaiting; });
    if (FStopping)
        return false;
    request = std::move(*FWaiting);
    FWaiting.reset();
    return true;
}

bool TPresetPictureLoader::Superseded() {
    std::lock_guard lock(FLock);
    return FStopping || FWaiting;
}

void TPresetPictureLoader::Run() {
    TRequest request;
    while (NextRequest(request)) {
        QHash<int, QImage> pictures =
            FCache.LoadAll(request.Host, request.Presets, [this] { return Superseded(); });
        {
            std::lock_guard lock(FLock);
            if (FStopping || FWaiting)
                continue; // the newer request is read instead
            FDone = TResult{request.Ticket, std::move(pictures)};
        }
        // Only the wake-up goes through Qt's queue, by name: the result crosses
        // under FLock, where ThreadSanitizer sees the order.
        QMetaObject::invokeMethod(this, "DeliverLoaded", Qt::QueuedConnection);
    }
}

void TPresetPictureLoader::DeliverLoaded() {
    std::optional<TResult> done;
    {
        std::lock_guard lock(FLock);
        done.swap(FDone);
    }
    if (done)
        emit Loaded(done->Ticket, done->Pictures);
}
