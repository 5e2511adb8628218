#include "windowplacement.h"

#include "geometry.h"
#include "inifile.h"
#include "settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<TMonitor> Monitors() {
    QList<TMonitor> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

// Wayland and the like place windows themselves and ignore a position.
bool PlatformPlacesWindows() {
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

} // namespace

bool RestoreWindowPlacement(QWidget &window, const TIniFile &ini) {
    const QRect layout = window.geometry();
    TBounds bounds{layout.x(), layout.y(), layout.width(), layout.height()};
    const QList<TMonitor> monitors = Monitors();
    const bool stored = ini.SectionHasKeys(Settings::WindowLeft.Section);
    if (stored) {
        QList<QRect> monitorBounds;
        for (const TMonitor &monitor : monitors)
            monitorBounds.append(monitor.Bounds);
        const TBounds read{ReadSetting(ini, WithDefault(Settings::WindowLeft, bounds.Left)),
                           ReadSetting(ini, WithDefault(Settings::WindowTop, bounds.Top)),
                           ReadSetting(ini, WithDefault(Settings::WindowWidth, bounds.Width)),
                           ReadSetting(ini, WithDefault(Settings::WindowHeight, bounds.Height))};
        bounds = RestoredBounds(bounds, read, monitorBounds);
    }
    // Within its monitor's size, and with the title bar where it can be reached.
    bounds = OpeningBounds(bounds, monitors,
                           QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()),
                           !stored, !PlatformPlacesWindows());
    window.setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    if (stored && ReadSetting(ini, Settings::WindowMaximized))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return ini.HasKey(Settings::WindowWidth.Section, Settings::WindowWidth.Key);
}

TWriteResult SaveWindowPlacement(const QWidget &window, TIniFile &ini) {
    const QRect normal = window.normalGeometry();
    const Qt::WindowStates state = window.windowState();
    return ini.Update([&] {
        (void)WriteSetting(ini, WithDefault(Settings::WindowLeft, 0), normal.x());
        (void)WriteSetting(ini, WithDefault(Settings::WindowTop, 0), normal.y());
        (void)WriteSetting(ini, WithDefault(Settings::WindowWidth, 0), normal.width());
        (void)WriteSetting(ini, WithDefault(Settings::WindowHeight, 0), normal.height());
        (void)WriteSetting(ini, Settings::WindowMaximized,
                           state.testFlag(Qt::WindowMaximized) &&
                               !state.testFlag(Qt::WindowMinimized));
    });
}
