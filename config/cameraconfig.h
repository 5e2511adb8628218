#pragma once

#include "presetnumbers.h"
#include "settings.h"
#include "tallyconfig.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>

struct TPresetConfig {
    QString Name; // as stored; null when none was given
    bool Enabled = true;

    friend bool operator==(const TPresetConfig &, const TPresetConfig &) = default;
};

// One camera's settings. Camera 1 keeps the sections it always had ([camera],
// [camera.login], [preset0]..[preset9]); camera N from 2 on has [cameraN],
// [cameraN.login] and [cameraN.preset0]..[cameraN.preset9]. The camera's
// other presets (presetnumbers.h) have sections of the same form, [presetM]
// and [cameraN.presetM], which give no button unless enabled.
struct TCameraConfig {
    QString Name; // empty when none was given: the window shows "Camera N"
    QString Host;
    QString User;    // empty: no login
    QString Picture; // the live picture's address; empty: the camera's second stream
    std::array<TPresetConfig, PresetButtonCount> Presets;
    // By number, only those with a name or a button: the others are as if missing.
    QMap<int, TPresetConfig> MorePresets;
    TCameraTally Tally;

    friend bool operator==(const TCameraConfig &, const TCameraConfig &) = default;
};

// The sections of the camera numbered from 1.
QString CameraSection(int number);
QString CameraLoginSection(int number);
QString CameraPresetSection(int number, int index);
QString CameraPictureSection(int number);

// [camera.login] user of camera number: its user name, empty for none. The
// password is never in the file.
QString ReadCameraUser(const TIniFile &ini, int number);
// Writes nothing for an empty name in a file whose camera never had one.
TWriteResult WriteCameraUser(TIniFile &ini, int number, const QString &user);

// Camera 1 always, then every [cameraN] (N from 2 to MaxCameras) that has
// keys, in number order.
QList<TCameraConfig> ReadCameras(const TIniFile &ini);
// [cameras] selected, as an index into the list of count cameras: 0 when
// missing or out of range.
int ReadSelectedCamera(const TIniFile &ini, int count);

// In one batch: camera i+1's sections get camera i's keys, and every section
// of a camera number beyond the list goes. A key that reads as its value
// already keeps its line. Camera 1 keeps the keys it always had, and gets
// [camera.login] and [cameras] name1 only when there is something to keep.
// The list's first MaxCameras cameras count; an empty list leaves camera 1.
TWriteResult WriteCameras(TIniFile &ini, const QList<TCameraConfig> &cameras);
void WriteCameras(TSettingsBatch &batch, const QList<TCameraConfig> &cameras);
// [cameras] selected: the index 1-based.
TWriteResult WriteSelectedCamera(TIniFile &ini, int index);
