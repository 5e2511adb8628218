#include "windowplacement.h"

#include "geometry.h"
#include "placementconfig.h"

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
    const std::optional<TStoredPlacement> stored = ReadWindowPlacement(ini, layout);
    if (stored) {
        QList<QRect> monitorBounds;
        for (const TMonitor &monitor : monitors)
            monitorBounds.append(monitor.Bounds);
        bounds = RestoredBounds(bounds, {stored->Left, stored->Top, stored->Width, stored->Height},
                                monitorBounds);
    }
    // Within its monitor's size, and with the title bar where it can be reached.
    bounds = OpeningBounds(bounds, monitors,
                           QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()),
                           !stored, !PlatformPlacesWindows());
    window.setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    if (stored && stored->Maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return stored && stored->WidthStored;
}

TWriteResult SaveWindowPlacement(const QWidget &window, TIniFile &ini) {
    const Qt::WindowStates state = window.windowState();
    return WriteWindowPlacement(ini, window.normalGeometry(),
                                state.testFlag(Qt::WindowMaximized) &&
                                    !state.testFlag(Qt::WindowMinimized));
}
