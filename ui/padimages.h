#pragma once

#include <QIcon>

class QPainter;
class QRectF;

// The control pad's images: eight arrows, the two magnifiers, the near
// flower and the far mountains of the focus, and the house.
enum class TPadImage {
    Up,
    Down,
    Left,
    Right,
    LeftUp,
    RightUp,
    LeftDown,
    RightDown,
    ZoomIn,
    ZoomOut,
    FocusNear,
    FocusFar,
    Home
};

// Paints the image into `rect`. Replayed from the vector picture recorded from
// its SVG file at build time, so it is crisp at every size and pixel density.
void PaintPadImage(QPainter &painter, const QRectF &rect, TPadImage image);

// An icon that paints the image whenever a button asks for it.
QIcon PadIcon(TPadImage image);
