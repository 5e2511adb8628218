#pragma once

// Every key of config.ini, each with its section, its type and the value a
// missing key reads as. Keys of a camera are named for camera 1's sections;
// cameraconfig.h turns them into camera N's.

#include "config.h"
#include "inifile.h"

#include <QDateTime>
#include <QString>

#include <utility>

template <typename T> struct TSetting {
    QString Section;
    QString Key;
    T Default;
};

// A key whose default belongs to the settings of the library that reads it.
struct TSettingKey {
    QString Section;
    QString Key;
};

template <typename T> TSetting<T> WithDefault(const TSettingKey &key, T def) {
    return {key.Section, key.Key, std::move(def)};
}

// The same key in another section.
template <typename T> TSetting<T> InSection(TSetting<T> setting, const QString &section) {
    setting.Section = section;
    return setting;
}

namespace Settings {

inline const TSetting<QString> CameraHost{QStringLiteral("camera"), QStringLiteral("host"),
                                          DefaultCameraHost};
// Camera 1 has no [camera] name: its name lives in [cameras] as FirstCameraName.
inline const TSetting<QString> CameraName{QStringLiteral("camera"), QStringLiteral("name"), {}};
inline const TSetting<QString> CameraUser{
    QStringLiteral("camera.login"), QStringLiteral("user"), {}};
// Empty: the camera's second stream.
inline const TSetting<QString> CameraPicture{
    QStringLiteral("camera.picture"), QStringLiteral("address"), {}};
inline const TSetting<QString> PresetName{QStringLiteral("preset0"), QStringLiteral("name"), {}};
inline const TSetting<bool> PresetEnabled{QStringLiteral("preset0"), QStringLiteral("enabled"),
                                          true};
// The presets past the first ten: the same keys, but no button unless asked for.
inline const TSetting<QString> MorePresetName{
    QStringLiteral("preset10"), QStringLiteral("name"), {}};
inline const TSetting<bool> MorePresetEnabled{QStringLiteral("preset10"), QStringLiteral("enabled"),
                                              false};

inline const TSetting<QString> FirstCameraName{
    QStringLiteral("cameras"), QStringLiteral("name1"), {}};
// 1-based.
inline const TSetting<int> SelectedCamera{QStringLiteral("cameras"), QStringLiteral("selected"), 1};

// Empty: the system's language.
inline const TSetting<QString> Language{QStringLiteral("ui"), QStringLiteral("language"), {}};
// The window's bounds default to its layout's.
inline const TSettingKey WindowLeft{QStringLiteral("ui.mainform"), QStringLiteral("left")};
inline const TSettingKey WindowTop{QStringLiteral("ui.mainform"), QStringLiteral("top")};
inline const TSettingKey WindowWidth{QStringLiteral("ui.mainform"), QStringLiteral("width")};
inline const TSettingKey WindowHeight{QStringLiteral("ui.mainform"), QStringLiteral("height")};
inline const TSetting<bool> WindowMaximized{QStringLiteral("ui.mainform"),
                                            QStringLiteral("maximized"), false};
// The live picture beside the pad.
inline const TSetting<bool> PreviewShown{QStringLiteral("preview"), QStringLiteral("shown"), false};
inline const TSetting<QDateTime> LastRun{QStringLiteral("stats"), QStringLiteral("lastRun"), {}};

// The speeds and the controller take their defaults from the camera's and the
// controller's own settings (TPadSpeeds, TControllerSettings).
inline const TSettingKey PanSlow{QStringLiteral("speeds"), QStringLiteral("panSlow")};
inline const TSettingKey TiltSlow{QStringLiteral("speeds"), QStringLiteral("tiltSlow")};
inline const TSettingKey ZoomSlow{QStringLiteral("speeds"), QStringLiteral("zoomSlow")};
inline const TSettingKey PanFast{QStringLiteral("speeds"), QStringLiteral("panFast")};
inline const TSettingKey TiltFast{QStringLiteral("speeds"), QStringLiteral("tiltFast")};
inline const TSettingKey ZoomFast{QStringLiteral("speeds"), QStringLiteral("zoomFast")};

// Besides these, one key per controller button and trigger names its action.
inline const QString ControllerSection = QStringLiteral("controller");
inline const TSettingKey ControllerEnabled{ControllerSection, QStringLiteral("enabled")};
inline const TSettingKey ControllerActiveWindowOnly{ControllerSection,
                                                    QStringLiteral("activeWindowOnly")};
inline const TSettingKey ControllerDeadzone{ControllerSection, QStringLiteral("deadzone")};
inline const TSettingKey ControllerInvertTilt{ControllerSection, QStringLiteral("invertTilt")};

} // namespace Settings

QString ReadSetting(const TIniFile &ini, const TSetting<QString> &setting);
int ReadSetting(const TIniFile &ini, const TSetting<int> &setting);
bool ReadSetting(const TIniFile &ini, const TSetting<bool> &setting);

TWriteResult WriteSetting(TIniFile &ini, const TSetting<QString> &setting, const QString &value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<int> &setting, int value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<bool> &setting, bool value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<QDateTime> &setting,
                          const QDateTime &value);
