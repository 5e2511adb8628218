#pragma once

#include "stickmapping.h"

#include <QPointF>

// A drag on the picture as the stick's move: vector from the press point in
// the picture's own pixels (y down), shorterSide the picture's shorter side.
// Nothing moves inside a small circle round the press point; the speed grows
// with the distance from its edge to full at a quarter of the shorter side.
// The direction falls in the stick's eight 45-degree sectors.
TPanTiltMove MapDrag(QPointF vector, double shorterSide);
