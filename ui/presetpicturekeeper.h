#pragma once

#include "presetpicturecache.h"
#include "presetpictureloader.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class TPresetBar;
class TStation;

// The pictures on the preset buttons: fetched from the camera after the
// operator stores a preset or asks for one, kept in the cache folder, shown
// for the selected camera.
class TPresetPictureKeeper : public QObject {
    Q_OBJECT

public:
    // root: the cache folder of the pictures.
    TPresetPictureKeeper(TPresetBar &bar, const QString &root, QObject *parent = nullptr);

    // Pictures that arrive for the station go to the cache; to the bar too
    // while it is the one shown.
    void Watch(TStation &station);
    // The station's pictures of these presets on the bar, read off the GUI
    // thread; another station's leave the bar at once.
    void Show(const TStation &station, const QList<int> &presets);
    // The camera has answered a store: its picture now, unless the camera
    // showed it has none since its address was last set.
    void Stored(TStation &station, int preset);
    void Update(TStation &station, int preset);
    void Forget(const TStation &station, int preset);
    // The address may have changed: the camera is tried again after a store.
    void Reset(const TStation &station);

signals:
    void Failure(const TStation *station, const QString &line);

private:
    void Fetched(const TStation *station, int preset, const QImage &picture,
                 const QByteArray &jpeg);
    void Failed(const TStation *station, const QString &line);
    void Loaded(quint64 ticket, const QHash<int, QImage> &pictures);
    void Touched(const TStation *station, int preset);

    TPresetBar &FBar;
    TPresetPictureCache FCache;
    TPresetPictureLoader FLoader;
    const TStation *FShown = nullptr;
    quint64 FShownTicket = 0; // of the newest Show
    // Presets of the shown station fetched or forgotten since that Show: what
    // the disk held when the read began is older than what the bar has.
    QSet<int> FTouched;
    // Cameras whose snapshot failed after a store: said once, not at every store.
    QSet<const TStation *> FWithoutSnapshot;
};
