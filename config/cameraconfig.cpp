#include "cameraconfig.h"

#include "config.h"
#include "initext.h"
#include "settings.h"

#include <algorithm>

namespace {

// Camera 1's name has no [camera] key of its own.
TSetting<QString> NameSetting(int number) {
    return number == 1 ? Settings::FirstCameraName
                       : InSection(Settings::CameraName, CameraSection(number));
}

TCameraConfig ReadCamera(const TIniFile &ini, int number) {
    TCameraConfig camera;
    camera.Name = ReadSetting(ini, NameSetting(number));
    camera.Host = ReadSetting(ini, InSection(Settings::CameraHost, CameraSection(number)));
    camera.User = ReadCameraUser(ini, number);
    camera.Picture =
        ReadSetting(ini, InSection(Settings::CameraPicture, CameraPictureSection(number)))
            .trimmed();
    for (int i = 0; i < PresetButtonCount; ++i) {
        const QString section = CameraPresetSection(number, i);
        camera.Presets[i] = {ReadSetting(ini, InSection(Settings::PresetName, section)),
                             ReadSetting(ini, InSection(Settings::PresetEnabled, section))};
    }
    return camera;
}

// A key that reads as the value already is left alone, so that its line keeps
// its bytes; a text is quoted where it would not read back as itself.
TWriteResult Put(TIniFile &ini, const TSetting<QString> &setting, const QString &value) {
    if (ini.HasKey(setting.Section, setting.Key) && ReadSetting(ini, setting) == value)
        return {};
    return ini.WriteString(setting.Section, setting.Key, IniQuoted(value));
}

TWriteResult Put(TIniFile &ini, const TSetting<bool> &setting, bool value) {
    if (ini.HasKey(setting.Section, setting.Key) && ReadSetting(ini, setting) == value)
        return {};
    return WriteSetting(ini, setting, value);
}

// The writes below run inside WriteCameras' batch, where each succeeds and the batch tells.

void WriteCamera(TIniFile &ini, int number, const TCameraConfig &camera) {
    const TSetting<QString> name = NameSetting(number);
    if (number != 1 || !camera.Name.isEmpty() || ini.HasKey(name.Section, name.Key))
        (void)Put(ini, name, camera.Name);
    (void)Put(ini, InSection(Settings::CameraHost, CameraSection(number)), camera.Host);
    (void)WriteCameraUser(ini, number, camera.User);
    const TSetting<QString> picture =
        InSection(Settings::CameraPicture, CameraPictureSection(number));
    if (!camera.Picture.isEmpty() || ini.HasKey(picture.Section, picture.Key))
        (void)Put(ini, picture, camera.Picture);
    for (int i = 0; i < PresetButtonCount; ++i) {
        const QString section = CameraPresetSection(number, i);
        (void)Put(ini, InSection(Settings::PresetName, section), camera.Presets[i].Name);
        (void)Put(ini, InSection(Settings::PresetEnabled, section), camera.Presets[i].Enabled);
    }
}

void EraseCamera(TIniFile &ini, int number) {
    (void)ini.EraseSection(CameraSection(number));
    (void)ini.EraseSection(CameraLoginSection(number));
    (void)ini.EraseSection(CameraPictureSection(number));
    for (int i = 0; i < PresetButtonCount; ++i)
        (void)ini.EraseSection(CameraPresetSection(number, i));
}

} // namespace

QString CameraSection(int number) {
    const QString &first = Settings::CameraHost.Section;
    return number == 1 ? first : first + QString::number(number);
}

QString CameraLoginSection(int number) {
    return number == 1 ? Settings::CameraUser.Section
                       : CameraSection(number) + QStringLiteral(".login");
}

QString CameraPresetSection(int number, int index) {
    return number == 1 ? PresetSection(index) : CameraSection(number) + u'.' + PresetSection(index);
}

QString CameraPictureSection(int number) {
    return number == 1 ? Settings::CameraPicture.Section
                       : CameraSection(number) + QStringLiteral(".picture");
}

QString ReadCameraUser(const TIniFile &ini, int number) {
    return ReadSetting(ini, InSection(Settings::CameraUser, CameraLoginSection(number))).trimmed();
}

TWriteResult WriteCameraUser(TIniFile &ini, int number, const QString &user) {
    const QString login = CameraLoginSection(number);
    if (user.isEmpty() && !ini.SectionHasKeys(login))
        return {};
    return Put(ini, InSection(Settings::CameraUser, login), user);
}

QList<TCameraConfig> ReadCameras(const TIniFile &ini) {
    QList<TCameraConfig> cameras{ReadCamera(ini, 1)};
    for (int number = 2; number <= MaxCameras; ++number) {
        if (ini.SectionHasKeys(CameraSection(number)))
            cameras.append(ReadCamera(ini, number));
    }
    return cameras;
}

int ReadSelectedCamera(const TIniFile &ini, int count) {
    const int index = ReadSetting(ini, Settings::SelectedCamera) - 1;
    return index >= 0 && index < count ? index : 0;
}

TWriteResult WriteCameras(TIniFile &ini, const QList<TCameraConfig> &cameras) {
    const int count = int(std::min<qsizetype>(cameras.size(), MaxCameras));
    return ini.Update([&] {
        for (int i = 0; i < count; ++i)
            WriteCamera(ini, i + 1, cameras[i]);
        for (int number = std::max(count + 1, 2); number <= MaxCameras; ++number)
            EraseCamera(ini, number);
    });
}

TWriteResult WriteSelectedCamera(TIniFile &ini, int index) {
    return WriteSetting(ini, Settings::SelectedCamera, index + 1);
}
