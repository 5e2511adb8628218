#pragma once

#include <QList>
#include <QRect>

// Window bounds as stored: left, top, width, height. Kept apart from QRect,
// whose right and bottom edges overflow for stored values near the int limits.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    friend bool operator==(const TBounds &, const TBounds &) = default;
};

// True when the bounds overlap the monitor by more than an edge. Sums are
// 64-bit so that stored values near the integer limits cannot wrap around.
bool BoundsOnMonitor(const TBounds &bounds, const QRect &monitor);

// Index of the first monitor the bounds lie on, or -1.
qsizetype FindMonitor(const TBounds &bounds, const QList<QRect> &monitors);

// The bounds a window opens with after reading stored ones: widths and heights
// under 100 keep the current value; bounds on no monitor leave the current ones.
TBounds RestoredBounds(const TBounds &current, const TBounds &stored, const QList<QRect> &monitors);

// A monitor's whole bounds and its work area, the part that task bars leave free.
struct TMonitor {
    QRect Bounds;
    QRect WorkArea;
};

// Index of the monitor that holds the largest part of the bounds (the first of
// equals), or -1 when they lie on none.
qsizetype MostCoveringMonitor(const TBounds &bounds, const QList<TMonitor> &monitors);

// True when every pixel of the bounds' top row, where the title bar is, lies on
// one monitor or another.
bool TopEdgeOnMonitors(const TBounds &bounds, const QList<TMonitor> &monitors);

// The bounds a window opens with: at most the size of the work area of its
// monitor (the one holding most of it; the primary at the first start or when
// it lies on none). Where the platform lets a window be placed (`movable`), a
// first start centres it in that work area; otherwise, unless its whole top
// edge is on the monitors, it is moved the least distance into it. The result
// always fits Qt's geometry types.
TBounds OpeningBounds(const TBounds &bounds, const QList<TMonitor> &monitors, qsizetype primary,
                      bool firstStart, bool movable);

// The window widened by extra pixels, as far as the work area holds it: it
// keeps its left edge where it can, else moves left, and is never wider than
// the work area. A null work area holds anything.
QRect WidenedWithin(const QRect &window, int extra, const QRect &workArea);
