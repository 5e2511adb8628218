#pragma once

#include "tally.h"

#include <QColor>
#include <QRect>

class QPainter;

// The colour of a camera's tally frame: red on program, green on preview;
// invalid (no frame) when off or unknown.
QColor TallyFrameColour(TTally tally);
// The frame's width in device-independent pixels.
inline constexpr int TallyFrameWidth = 3;
// The frame along the inside of rect, over what is painted there: it takes
// no room of its own, so the layout is the same with and without it.
void PaintTallyFrame(QPainter &painter, const QRect &rect, TTally tally);
