#include "placementconfig.h"

#include "settings.h"

bool HasWindowPlacement(const TIniFile &ini) {
    return ini.SectionHasKeys(Settings::WindowLeft.Section);
}

std::optional<TStoredPlacement> ReadWindowPlacement(const TIniFile &ini, const QRect &layout) {
    if (!HasWindowPlacement(ini))
        return std::nullopt;
    using namespace Settings;
    return TStoredPlacement{ReadSetting(ini, WithDefault(WindowLeft, layout.x())),
                            ReadSetting(ini, WithDefault(WindowTop, layout.y())),
                            ReadSetting(ini, WithDefault(WindowWidth, layout.width())),
                            ReadSetting(ini, WithDefault(WindowHeight, layout.height())),
                            ReadSetting(ini, WindowMaximized),
                            ini.HasKey(WindowWidth.Section, WindowWidth.Key)};
}

TWriteResult WriteWindowPlacement(TIniFile &ini, const QRect &normal, bool maximized) {
    using namespace Settings;
    return WriteBatch(ini, [&](TSettingsBatch &batch) {
        batch.Write(WindowLeft, normal.x());
        batch.Write(WindowTop, normal.y());
        batch.Write(WindowWidth, normal.width());
        batch.Write(WindowHeight, normal.height());
        batch.Write(WindowMaximized, maximized);
    });
}
