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
    camera.Tally = ReadCameraTally(ini, number);
    return camera;
}

// A key that reads as the value already is left alone, so that its line keeps
// its bytes; a text is quoted where it would not read back as itself.
void Put(TSettingsBatch &batch, const TSetting<QString> &setting, const QString &value) {
    if (batch.Ini().HasKey(setting.Section, setting.Key) &&
        ReadSetting(batch.Ini(), setting) == value)
        return;
    batch.WriteString(setting.Section, setting.Key, IniQuoted(value));
}

void Put(TSettingsBatch &batch, const TSetting<bool> &setting, bool value) {
    if (batch.Ini().HasKey(setting.Section, setting.Key) &&
        ReadSetting(batch.Ini(), setting) == value)
        return;
    batch.Write(setting, value);
}

void PutCameraUser(TSettingsBatch &batch, int number, const QString &user) {
    const QString login = CameraLoginSection(number);
    if (user.isEmpty() && !batch.Ini().SectionHasKeys(login))
        return;
    Put(batch, InSection(Settings::CameraUser, login), user);
}

// Only the presets that have a section or get one: a file without them stays as it is. A
// preset left without name and button keeps its section with the keys it had, emptied.
void WriteMorePresets(TSettingsBatch &batch, int number, const QMap<int, TPresetConfig> &presets) {
    const TIniFile &ini = batch.Ini();
    for (const int preset : MorePresetNumbers()) {
        const QString section = CameraPresetSection(number, preset);
        const TSetting<QString> name = InSection(Settings::MorePresetName, section);
        const TSetting<bool> enabled = InSection(Settings::MorePresetEnabled, section);
        if (const auto kept = presets.constFind(preset); kept != presets.cend()) {
            Put(batch, name, kept->Name);
            Put(batch, enabled, kept->Enabled);
            continue;
        }
        if (ini.HasKey(name.Section, name.Key))
            Put(batch, name, QString());
        if (ini.HasKey(enabled.Section, enabled.Key))
            Put(batch, enabled, false);
    }
}

void WriteCamera(TSettingsBatch &batch, int number, const TCameraConfig &camera) {
    const TIniFile &ini = batch.Ini();
    const TSetting<QString> name = NameSetting(number);
    if (number != 1 || !camera.Name.isEmpty() || ini.HasKey(name.Section, name.Key))
        Put(batch, name, camera.Name);
    Put(batch, InSection(Settings::CameraHost, CameraSection(number)), camera.Host);
    PutCameraUser(batch, number, camera.User);
    const TSetting<QString> picture =
        InSection(Settings::CameraPicture, CameraPictureSection(number));
    if (!camera.Picture.isEmpty() || ini.HasKey(picture.Section, picture.Key))
        Put(batch, picture, camera.Picture);
    for (int i = 0; i < PresetButtonCount; ++i) {
        const QString section = CameraPresetSection(number, i);
        Put(batch, InSection(Settings::PresetName, section), camera.Presets[i].Name);
        Put(batch, InSection(Settings::PresetEnabled, section), camera.Presets[i].Enabled);
    }
    WriteMorePresets(batch, number, camera.MorePresets);
    WriteCameraTally(batch, number, camera.Tally);
}

void EraseCamera(TSettingsBatch &batch, int number) {
    batch.EraseSection(CameraSection(number));
    batch.EraseSection(CameraLoginSection(number));
    batch.EraseSection(CameraPictureSection(number));
    batch.EraseSection(CameraTallySection(number));
    for (int i = 0; i < PresetButtonCount; ++i)
        batch.EraseSection(CameraPresetSection(number, i));
    for (const int preset : MorePresetNumbers()) {
        if (batch.Ini().SectionHasKeys(CameraPresetSection(number, preset)))
            batch.EraseSection(CameraPresetSection(number, preset));
    }
}

} // namespace

QString CameraSection(int number) {
    return number == 1 ? Settings::CameraSection
                       : Settings::CameraSection + QString::number(number);
}

QString CameraLoginSection(int number) {
    return number == 1
               ? Settings::LoginSection
               : CameraSection(number) + Settings::LoginSection.mid(Settings::CameraSection.size());
}

QString CameraPresetSection(int number, int index) {
    return number == 1 ? PresetSection(index) : CameraSection(number) + u'.' + PresetSection(index);
}

QString CameraPictureSection(int number) {
    return number == 1 ? Settings::PictureSection
                       : CameraSection(number) +
                             Settings::PictureSection.mid(Settings::CameraSection.size());
}

QString ReadCameraUser(const TIniFile &ini, int number) {
    return ReadSetting(ini, InSection(Settings::CameraUser, CameraLoginSection(number))).trimmed();
}

TWriteResult WriteCameraUser(TIniFile &ini, int number, const QString &user) {
    return WriteBatch(ini, [&](TSettingsBatch &batch) { PutCameraUser(batch, number, user); });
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

void WriteCameras(TSettingsBatch &batch, const QList<TCameraConfig> &cameras) {
    const int count = int(std::min<qsizetype>(cameras.size(), MaxCameras));
    for (int i = 0; i < count; ++i)
        WriteCamera(batch, i + 1, cameras[i]);
    for (int number = std::max(count + 1, 2); number <= MaxCameras; ++number)
        EraseCamera(batch, number);
}

TWriteResult WriteCameras(TIniFile &ini, const QList<TCameraConfig> &cameras) {
    return WriteBatch(ini, [&](TSettingsBatch &batch) { WriteCameras(batch, cameras); });
}

TWriteResult WriteSelectedCamera(TIniFile &ini, int index) {
    return WriteSetting(ini, Settings::SelectedCamera, index + 1);
}
