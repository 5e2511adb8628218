#include "presetpictureloader.h"

TPresetPictureLoader::TPresetPictureLoader(const QString &root, QObject *parent)
    : QObject(parent)
    , FCache(root)
    , FDone(TMailboxKind::LatestOnly, thread(),
            [this](TResult &&done) { emit Loaded(done.Ticket, done.Pictures); }) {}

TPresetPictureLoader::~TPresetPictureLoader() {
    FWorker.Join();
}

void TPresetPictureLoader::Load(quint64 ticket, const QString &host, const QList<int> &presets) {
    {
        std::lock_guard lock(FWorker.Lock());
        FWaiting = TRequest{ticket, host, presets};
    }
    FWorker.Wake();
    if (!FWorker.Started())
        FWorker.Start([this] { Run(); });
}

bool TPresetPictureLoader::NextRequest(TRequest &request) {
    std::unique_lock lock(FWorker.Lock());
    if (!FWorker.Wait(lock, [this] { return FWaiting.has_value(); }))
        return false;
    request = std::move(*FWaiting);
    FWaiting.reset();
    return true;
}

bool TPresetPictureLoader::Superseded() {
    std::lock_guard lock(FWorker.Lock());
    return FWorker.Stopping() || FWaiting;
}

void TPresetPictureLoader::Run() {
    TRequest request;
    while (NextRequest(request)) {
        QHash<int, QImage> pictures =
            FCache.LoadAll(request.Host, request.Presets, [this] { return Superseded(); });
        // The newer request is read instead.
        if (!Superseded())
            FDone.Post({request.Ticket, std::move(pictures)});
    }
}
