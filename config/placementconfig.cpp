#include "placementconfig.h"

#include "settings.h"

bool HasWindowPlacement(const TIniFile &ini) {
    return ini.SectionHasKeys(Settings::WindowLeft.Section);
}

std::optional<TStoredPlacement> ReadWindowPlacement(const TIniFile &ini, const QRect &layout) {
    if (!HasWindowPlacement(ini))
        return std::nullopt;
    using namespace Settings;
    return TStoredPlacement{{ReadSetting(ini, WithDefault(WindowLeft, layout.x())),
                             ReadSetting(ini, WithDefault(WindowTop, layout.y())),
                             ReadSetting(ini, WithDefault(WindowWidth, layout.width())),
                             ReadSetting(ini, WithDefault(WindowHeight, layout.height()))},
                            ReadSetting(ini, WindowMaximized),
                            ini.HasKey(WindowWidth.Section, WindowWidth.Key)};
}

TWriteResult WriteWindowPlacement(TIniFile &ini, const QRect &normal, bool maximized) {
    using namespace Settings;
    return ini.Update([&] {
        (void)WriteSetting(ini, WithDefault(WindowLeft, 0), normal.x());
        (void)WriteSetting(ini, WithDefault(WindowTop, 0), normal.y());
        (void)WriteSetting(ini, WithDefault(WindowWidth, 0), normal.width());
        (void)WriteSetting(ini, WithDefault(WindowHeight, 0), normal.height());
        (void)WriteSetting(ini, WindowMaximized, maximized);
    });
}
