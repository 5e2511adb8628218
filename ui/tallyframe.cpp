#include "tallyframe.h"

#include <QPainter>
#include <QPen>

QColor TallyFrameColour(TTally tally) {
    switch (tally) {
    case TTally::Program:
        return {222, 0, 0};
    case TTally::Preview:
        return {0, 176, 0};
    case TTally::Unknown:
    case TTally::Off:
        break;
    }
    return {};
}

void PaintTallyFrame(QPainter &painter, const QRect &rect, TTally tally) {
    const QColor colour = TallyFrameColour(tally);
    if (!colour.isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour, TallyFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line: half of it inward keeps it all inside.
    const qreal inset = TallyFrameWidth / 2.0;
    painter.drawRect(QRectF(rect).adjusted(inset, inset, -inset, -inset));
    painter.restore();
}
