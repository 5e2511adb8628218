#include "geometry.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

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

namespace {

struct TSpan {
    qint64 Begin;
    qint64 End;
};

qint64 Overlap(qint64 begin1, qint64 end1, qint64 begin2, qint64 end2) {
    return std::max<qint64>(0, std::min(end1, end2) - std::max(begin1, begin2));
}

int ClampToInt(qint64 value, qint64 low, qint64 high) {
    return int(std::clamp(value, low, high));
}

} // namespace

qsizetype MostCoveringMonitor(const TBounds &bounds, const QList<TMonitor> &monitors) {
    qsizetype best = -1;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const QRect &monitor = monitors[i].Bounds;
        // Each factor is at most the monitor's own extent, so the product fits.
        const qint64 area = Overlap(bounds.Left, qint64(bounds.Left) + bounds.Width, monitor.x(),
                                    qint64(monitor.x()) + monitor.width()) *
                            Overlap(bounds.Top, qint64(bounds.Top) + bounds.Height, monitor.y(),
                                    qint64(monitor.y()) + monitor.height());
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool TopEdgeOnMonitors(const TBounds &bounds, const QList<TMonitor> &monitors) {
    std::vector<TSpan> spans;
    for (const TMonitor &monitor : monitors) {
        const QRect &area = monitor.Bounds;
        if (area.y() <= bounds.Top && bounds.Top < qint64(area.y()) + area.height())
            spans.push_back({area.x(), qint64(area.x()) + area.width()});
    }
    std::sort(spans.begin(), spans.end(),
              [](const TSpan &a, const TSpan &b) { return a.Begin < b.Begin; });
    // Walk the monitors that the row crosses, left to right, until a gap.
    const qint64 end = qint64(bounds.Left) + std::max(bounds.Width, 1);
    qint64 reached = bounds.Left;
    for (const TSpan &span : spans) {
        if (span.Begin > reached)
            break;
        reached = std::max(reached, span.End);
    }
    return reached >= end;
}

TBounds OpeningBounds(const TBounds &bounds, const QList<TMonitor> &monitors, qsizetype primary,
                      bool firstStart, bool movable) {
    TBounds result = bounds;
    qsizetype home = firstStart ? -1 : MostCoveringMonitor(bounds, monitors);
    if (home < 0)
        home = primary;
    if (home >= 0 && home < monitors.size()) {
        // A platform that gives no work area still gives the monitor's bounds.
        const TMonitor &monitor = monitors[home];
        const QRect &work = monitor.WorkArea.isEmpty() ? monitor.Bounds : monitor.WorkArea;
        if (!work.isEmpty()) {
            result.Width = std::min(result.Width, work.width());
            result.Height = std::min(result.Height, work.height());
            if (movable && firstStart) {
                result.Left = int(work.x() + (qint64(work.width()) - result.Width) / 2);
                result.Top = int(work.y() + (qint64(work.height()) - result.Height) / 2);
            } else if (movable && !TopEdgeOnMonitors(result, monitors)) {
                result.Left = ClampToInt(result.Left, work.x(),
                                         qint64(work.x()) + work.width() - result.Width);
                result.Top = ClampToInt(result.Top, work.y(),
                                        qint64(work.y()) + work.height() - result.Height);
            }
        }
    }
    // Whatever the monitors say, no edge may leave the int range inside QRect.
    result.Width = std::clamp(result.Width, 1, QWIDGETSIZE_MAX);
    result.Height = std::clamp(result.Height, 1, QWIDGETSIZE_MAX);
    result.Left = ClampToInt(result.Left, INT_MIN, qint64(INT_MAX) - result.Width);
    result.Top = ClampToInt(result.Top, INT_MIN, qint64(INT_MAX) - result.Height);
    return result;
}

QRect WidenedWithin(const QRect &window, int extra, const QRect &workArea) {
    QRect widened = window;
    widened.setWidth(window.width() + std::max(extra, 0));
    if (workArea.isNull())
        return widened;
    widened.setWidth(std::max(window.width(), std::min(widened.width(), workArea.width())));
    if (widened.right() > workArea.right())
        widened.moveRight(workArea.right());
    if (widened.left() < workArea.left())
        widened.moveLeft(workArea.left());
    return widened;
}
