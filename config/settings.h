#pragma once

// Every key of config.ini, each with its section, its type, the value a
// missing key reads as and, for a number, the values it takes. Keys of a
// camera are named for camera 1's sections; cameraconfig.h turns them into
// camera N's.

#include "config.h"
#include "inifile.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <limits>
#include <utility>

template <typename T> struct TSetting {
    QString Section;
    QString Key;
    T Default;
};

// The values a number takes: one outside reads as its nearest end.
struct TIntRange {
    int Min = std::numeric_limits<int>::min();
    int Max = std::numeric_limits<int>::max();
};

template <> struct TSetting<int> {
    QString Section;
    QString Key;
    int Default = 0;
    TIntRange Range;
};

// A key whose default is known only where it is read.
template <typename T> TSetting<T> WithDefault(TSetting<T> setting, T def) {
    setting.Default = std::move(def);
    return setting;
}

// The same key in another section.
template <typename T> TSetting<T> InSection(TSetting<T> setting, const QString &section) {
    setting.Section = section;
    return setting;
}

namespace Settings {

// Camera 1's sections; camera N's add its number to "camera".
inline const QString CameraSection = QStringLiteral("camera");
inline const QString LoginSection = CameraSection + QStringLiteral(".login");
inline const QString PictureSection = CameraSection + QStringLiteral(".picture");
// "preset0" .. "preset254".
inline const QString PresetSectionPrefix = QStringLiteral("preset");

inline const TSetting<QString> CameraHost{CameraSection, QStringLiteral("host"), DefaultCameraHost};
// Camera 1 has no [camera] name: its name lives in [cameras] as FirstCameraName.
inline const TSetting<QString> CameraName{CameraSection, QStringLiteral("name"), {}};
inline const TSetting<QString> CameraUser{LoginSection, QStringLiteral("user"), {}};
// Empty: the camera's second stream.
inline const TSetting<QString> CameraPicture{PictureSection, QStringLiteral("address"), {}};
inline const TSetting<QString> PresetName{PresetSectionPrefix + u'0', QStringLiteral("name"), {}};
inline const TSetting<bool> PresetEnabled{PresetSectionPrefix + u'0', QStringLiteral("enabled"),
                                          true};
// The presets past the first ten: the same keys, but no button unless asked for.
inline const TSetting<QString> MorePresetName{
    PresetSectionPrefix + QStringLiteral("10"), QStringLiteral("name"), {}};
inline const TSetting<bool> MorePresetEnabled{PresetSectionPrefix + QStringLiteral("10"),
                                              QStringLiteral("enabled"), false};

inline const TSetting<QString> FirstCameraName{
    QStringLiteral("cameras"), QStringLiteral("name1"), {}};
// 1-based; one that is no camera selects camera 1 (ReadSelectedCamera).
inline const TSetting<int> SelectedCamera{
    QStringLiteral("cameras"), QStringLiteral("selected"), 1, {}};

// Empty: the system's language.
inline const TSetting<QString> Language{QStringLiteral("ui"), QStringLiteral("language"), {}};
// The window's bounds default to its layout's (placementconfig.h).
inline const TSetting<int> WindowLeft{QStringLiteral("ui.mainform"), QStringLiteral("left"), 0, {}};
inline const TSetting<int> WindowTop{QStringLiteral("ui.mainform"), QStringLiteral("top"), 0, {}};
inline const TSetting<int> WindowWidth{
    QStringLiteral("ui.mainform"), QStringLiteral("width"), 0, {}};
inline const TSetting<int> WindowHeight{
    QStringLiteral("ui.mainform"), QStringLiteral("height"), 0, {}};
inline const TSetting<bool> WindowMaximized{QStringLiteral("ui.mainform"),
                                            QStringLiteral("maximized"), false};
// The live picture beside the pad.
inline const TSetting<bool> PreviewShown{QStringLiteral("preview"), QStringLiteral("shown"), false};
inline const TSetting<QDateTime> LastRun{QStringLiteral("stats"), QStringLiteral("lastRun"), {}};

// The control API (remoteconfig.h): off until switched on, on a port of its own.
inline const QString RemoteSection = QStringLiteral("remote");
inline const TSetting<QString> RemoteAccess{RemoteSection, QStringLiteral("access"),
                                            QStringLiteral("off")};
inline constexpr int DefaultRemotePort = 9111;
// Above the ports only root may open.
inline constexpr TIntRange RemotePortRange{1024, 65535};
inline const TSetting<int> RemotePort{RemoteSection, QStringLiteral("port"), DefaultRemotePort,
                                      RemotePortRange};

// What the camera family takes for each speed.
inline constexpr TIntRange PanSpeedRange{1, 24};
inline constexpr TIntRange TiltSpeedRange{1, 20};
inline constexpr TIntRange ZoomSpeedRange{0, 7};
inline const TSetting<int> PanSlow{QStringLiteral("speeds"), QStringLiteral("panSlow"), 3,
                                   PanSpeedRange};
inline const TSetting<int> TiltSlow{QStringLiteral("speeds"), QStringLiteral("tiltSlow"), 2,
                                    TiltSpeedRange};
inline const TSetting<int> ZoomSlow{QStringLiteral("speeds"), QStringLiteral("zoomSlow"), 2,
                                    ZoomSpeedRange};
inline const TSetting<int> PanFast{QStringLiteral("speeds"), QStringLiteral("panFast"), 12,
                                   PanSpeedRange};
inline const TSetting<int> TiltFast{QStringLiteral("speeds"), QStringLiteral("tiltFast"), 10,
                                    TiltSpeedRange};
inline const TSetting<int> ZoomFast{QStringLiteral("speeds"), QStringLiteral("zoomFast"), 6,
                                    ZoomSpeedRange};

// Tally: none of its sources is on unless set here (tallyconfig.h).
inline const QString TallySection = QStringLiteral("tally");
// Empty: no OBS.
inline const TSetting<QString> TallyObsHost{TallySection, QStringLiteral("obsHost"), {}};
inline const TSetting<int> TallyObsPort{TallySection, QStringLiteral("obsPort"), 4455, {1, 65535}};
// 0: no TSL listener.
inline const TSetting<int> TallyTslPort{TallySection, QStringLiteral("tslPort"), 0, {0, 65535}};
inline const TSetting<QString> TallyTslTransport{TallySection, QStringLiteral("tslTransport"),
                                                 QStringLiteral("both")};
inline const TSetting<QString> TallyTslProgram{TallySection, QStringLiteral("tslProgram"),
                                               QStringLiteral("left")};
// Camera 1's section; camera N's is [cameraN.tally].
inline const QString CameraTallySection = CameraSection + QStringLiteral(".tally");
inline const TSetting<QString> CameraTallySources{
    CameraTallySection, QStringLiteral("sources"), {}};
// TSL's 0xFFFF is everyone's address, never one camera's; index 0: none.
inline constexpr TIntRange TslAddressRange{0, 0xFFFE};
inline const TSetting<int> CameraTslIndex{CameraTallySection, QStringLiteral("tslIndex"), 0,
                                          TslAddressRange};
inline const TSetting<int> CameraTslScreen{CameraTallySection, QStringLiteral("tslScreen"), 0,
                                           TslAddressRange};

inline const QString ControllerSection = QStringLiteral("controller");
inline const TSetting<bool> ControllerEnabled{ControllerSection, QStringLiteral("enabled"), true};
inline const TSetting<bool> ControllerActiveWindowOnly{ControllerSection,
                                                       QStringLiteral("activeWindowOnly"), false};
inline const TSetting<int> ControllerDeadzone{
    ControllerSection, QStringLiteral("deadzone"), 15, {0, 50}};
inline const TSetting<bool> ControllerInvertTilt{ControllerSection, QStringLiteral("invertTilt"),
                                                 false};
// One key per controller button and trigger (stickmapping.h names them) names
// its action; the defaults are the controller's own.
TSetting<QString> ControllerAction(const QString &button);

} // namespace Settings

QString ReadSetting(const TIniFile &ini, const TSetting<QString> &setting);
// Within the setting's range.
int ReadSetting(const TIniFile &ini, const TSetting<int> &setting);
bool ReadSetting(const TIniFile &ini, const TSetting<bool> &setting);

TWriteResult WriteSetting(TIniFile &ini, const TSetting<QString> &setting, const QString &value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<int> &setting, int value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<bool> &setting, bool value);
TWriteResult WriteSetting(TIniFile &ini, const TSetting<QDateTime> &setting,
                          const QDateTime &value);

// Writes that reach the disk together (TIniFile::Update), or none of them:
// they tell nothing each, the batch tells once.
class TSettingsBatch {
public:
    const TIniFile &Ini() const { return FIni; }
    template <typename T, typename V> void Write(const TSetting<T> &setting, const V &value) {
        Discard(WriteSetting(FIni, setting, value));
    }
    // The text as it is, not quoted (TIniFile::WriteString).
    void WriteString(const QString &section, const QString &key, const QString &value) {
        Discard(FIni.WriteString(section, key, value));
    }
    void EraseSection(const QString &section) { Discard(FIni.EraseSection(section)); }
    void Flush() { Discard(FIni.Flush()); }

private:
    friend TWriteResult WriteBatch(TIniFile &ini,
                                   const std::function<void(TSettingsBatch &)> &writes);
    explicit TSettingsBatch(TIniFile &ini)
        : FIni(ini) {}
    // Inside the batch every write joins it and succeeds; the batch's result tells.
    static void Discard(const TWriteResult &) {}

    TIniFile &FIni;
};

// Runs writes as one batch of ini: one result for all of them.
TWriteResult WriteBatch(TIniFile &ini, const std::function<void(TSettingsBatch &)> &writes);
