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

// Bounds that lie on no monitor are moved to the centre of the primary
// monitor's work area; all others stay, even when partly off screen.
TBounds VisibleBounds(const TBounds &bounds, const QList<QRect> &monitors,
                      const QRect &primaryArea);
