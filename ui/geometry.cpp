#include "geometry.h"

bool BoundsOnMonitor(const TBounds &bounds, const QRect &monitor) {
    const qint64 monitorLeft = monitor.x();
    const qint64 monitorTop = monitor.y();
    const qint64 monitorRight = monitorLeft + monitor.width();
    const qint64 monitorBottom = monitorTop + monitor.height();
    return monitorRight > bounds.Left && qint64(bounds.Left) + bounds.Width > monitorLeft &&
           monitorBottom > bounds.Top && qint64(bounds.Top) + bounds.Height > monitorTop;
}

qsizetype FindMonitor(const TBounds &bounds, const QList<QRect> &monitors) {
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        if (BoundsOnMonitor(bounds, monitors[i]))
            return i;
    }
    return -1;
}

TBounds RestoredBounds(const TBounds &current, const TBounds &stored,
                       const QList<QRect> &monitors) {
    TBounds bounds = stored;
    if (bounds.Width < 100)
        bounds.Width = current.Width;
    if (bounds.Height < 100)
        bounds.Height = current.Height;
    return FindMonitor(bounds, monitors) >= 0 ? bounds : current;
}

TBounds VisibleBounds(const TBounds &bounds, const QList<QRect> &monitors,
                      const QRect &primaryArea) {
    if (FindMonitor(bounds, monitors) >= 0)
        return bounds;
    // The same centre as QRect::moveCenter gives, without building a QRect.
    const QPoint centre = primaryArea.center();
    return {int(centre.x() - (qint64(bounds.Width) - 1) / 2),
            int(centre.y() - (qint64(bounds.Height) - 1) / 2), bounds.Width, bounds.Height};
}
