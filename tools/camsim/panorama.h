#pragma once

#include <QRectF>

class QPainter;

namespace camsim {

// The world around the camera, drawn in degrees: x is azimuth (0 is the home
// direction, east positive), y is elevation (up positive).

// Sky above the horizon and ground below it, across the visible rectangle.
void drawBackdrop(QPainter &painter, const QRectF &visible);

// Everything standing in the world between azimuths az0 and az1 of one turn
// (-180..180); step is the outline resolution in degrees.
void drawPanorama(QPainter &painter, double az0, double az1, double step);

} // namespace camsim
