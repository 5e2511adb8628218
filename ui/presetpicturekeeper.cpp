#include "presetpicturekeeper.h"

#include "presetbar.h"
#include "snapshotfetcher.h"
#include "station.h"

namespace {

// Fits a button at scale 2 and stays well under the cache's bound.
const QSize PictureBox(384, 216);

} // namespace

TPresetPictureKeeper::TPresetPictureKeeper(TPresetBar &bar, const QString &root, QObject *parent)
    : QObject(parent)
    , FBar(bar)
    , FCache(root)
    , FLoader(root) {
    connect(&FLoader, &TPresetPictureLoader::Loaded, this, &TPresetPictureKeeper::Loaded);
}

void TPresetPictureKeeper::Watch(TStation &station) {
    const TStation *watched = &station;
    connect(&station.Snapshots(), &TSnapshotFetcher::Fetched, this,
            [this, watched](int preset, const QImage &picture, const QByteArray &jpeg) {
                Fetched(watched, preset, picture, jpeg);
            });
    connect(&station.Snapshots(), &TSnapshotFetcher::Failed, this,
            [this, watched](int, const QString &line) { Failed(watched, line); });
    // A station that goes takes its connections along; its pointer must not
    // stand for a later one at the same address.
    connect(&station, &QObject::destroyed, this, [this, watched] {
        FWithoutSnapshot.remove(watched);
        if (FShown == watched)
            FShown = nullptr;
    });
}

void TPresetPictureKeeper::Show(const TStation &station, const QList<int> &presets) {
    if (FShown != &station)
        FBar.SetPictures({});
    FShown = &station;
    FTouched.clear();
    FLoader.Load(++FShownTicket, station.Config().Host, presets);
}

void TPresetPictureKeeper::Loaded(quint64 ticket, const QHash<int, QImage> &pictures) {
    if (ticket != FShownTicket || !FShown)
        return;
    QHash<int, QImage> shown = pictures;
    for (const int preset : std::as_const(FTouched)) {
        if (const QImage now = FBar.Picture(preset); now.isNull())
            shown.remove(preset);
        else
            shown.insert(preset, now);
    }
    FBar.SetPictures(shown);
}

void TPresetPictureKeeper::Touched(const TStation *station, int preset) {
    if (FShown == station)
        FTouched.insert(preset);
}

void TPresetPictureKeeper::Stored(TStation &station, int preset) {
    if (!FWithoutSnapshot.contains(&station))
        station.Snapshots().Fetch(preset, PictureBox);
}

void TPresetPictureKeeper::Update(TStation &station, int preset) {
    FWithoutSnapshot.remove(&station);
    station.Snapshots().Fetch(preset, PictureBox);
}

void TPresetPictureKeeper::Forget(const TStation &station, int preset) {
    (void)FCache.Forget(station.Config().Host, preset);
    Touched(&station, preset);
    if (FShown == &station)
        FBar.SetPicture(preset, QImage());
}

void TPresetPictureKeeper::Reset(const TStation &station) {
    FWithoutSnapshot.remove(&station);
}

void TPresetPictureKeeper::Fetched(const TStation *station, int preset, const QImage &picture,
                                   const QByteArray &jpeg) {
    FWithoutSnapshot.remove(station);
    const TPictureStoreResult stored = FCache.Store(station->Config().Host, preset, jpeg);
    if (!stored.Ok())
        emit Failure(station, stored.Error);
    // Shown even when the disk refused it: it is the camera's picture now.
    Touched(station, preset);
    if (FShown == station)
        FBar.SetPicture(preset, picture);
}

void TPresetPictureKeeper::Failed(const TStation *station, const QString &line) {
    // The button stays as it was.
    FWithoutSnapshot.insert(station);
    emit Failure(station, line);
}
