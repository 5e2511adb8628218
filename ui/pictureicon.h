#pragma once

#include <QIcon>

class QPainter;
class QPicture;
class QRectF;

// Pictures recorded from SVG files at build time (tools/svgpicture): vector
// images replayed with QtGui alone, crisp at every size and pixel density.

// The recording in the resource `name`; empty when there is none.
QPicture LoadPicture(const QString &name);

// Paints the picture's view box into `rect`, kept square in its middle.
void PlayPicture(QPainter &painter, const QRectF &rect, const QPicture &picture);

// An icon that paints the picture whenever it is asked for, faded when disabled.
QIcon PictureIcon(const QPicture &picture);
