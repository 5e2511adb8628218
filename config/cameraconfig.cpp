#include "cameraconfig.h"

#include "config.h"
#include "initext.h"
#include "presetnumbers.h"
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
    for (const int preset : MorePresetNumbers()) {
        const QString section = CameraPresetSection(number, preset);
        if (!ini.SectionHasKeys(section))
            continue;
        const TPresetConfig config{
            ReadSetting(ini, InSection(Settings::MorePresetName, section)),
            ReadSetting(ini, InSection(Settings::MorePresetEnabled, section))};
        if (!config.Name.isEmpty() || config.Enabled)
            camera.MorePresets.insert(preset, config);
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

// Only the presets that have a section or get one: a file without them stays as it is. A
// preset left without name and button keeps its section with the keys it had, emptied.
void WriteMorePresets(TIniFile &ini, int number, const QMap<int, TPresetConfig> &presets) {
    for (const int preset : MorePresetNumbers()) {
        const QString section = CameraPresetSection(number, preset);
        const TSetting<QString> name = InSection(Settings::MorePresetName, section);
        const TSetting<bool> enabled = InSection(Settings::MorePresetEnabled, section);
        if (const auto kept = presets.constFind(preset); kept != presets.cend()) {
            (void)Put(ini, name, kept->Name);
            (void)Put(ini, enabled, kept->Enabled);
            continue;
        }
        if (ini.HasKey(name.Section, name.Key))
            (void)Put(ini, name, QString());
        if (ini.HasKey(enabled.Section, enabled.Key))
            (void)Put(ini, enabled, false);
    }
}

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
    WriteMorePresets(ini, number, camera.MorePresets);
}

void EraseCamera(TIniFile &ini, int number) {
    (void)ini.EraseSection(CameraSection(number));
    (void)ini.EraseSection(CameraLoginSection(number));
    (void)ini.EraseSection(CameraPictureSection(number));
    for (int i = 0; i < PresetButtonCount; ++i)
        (void)ini.EraseSection(CameraPresetSection(number, i));
    for (const int preset : MorePresetNumbers()) {
        if (ini.SectionHasKeys(CameraPresetSection(number, preset)))
            (void)ini.EraseSection(CameraPresetSection(number, preset));
    }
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
