#include "padimages.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Clockwise from up, in degrees.
qreal ArrowAngle(TPadImage image) {
    switch (image) {
    case TPadImage::Up:
        return 0;
    case TPadImage::RightUp:
        return 45;
    case TPadImage::Right:
        return 90;
    case TPadImage::RightDown:
        return 135;
    case TPadImage::Down:
        return 180;
    case TPadImage::LeftDown:
        return 225;
    case TPadImage::Left:
        return 270;
    case TPadImage::LeftUp:
    default:
        return 315;
    }
}

// The images are laid out on a 24 x 24 grid.
void PaintArrow(QPainter &painter, qreal angle) {
    painter.translate(12, 12);
    painter.rotate(angle);
    painter.translate(-12, -12);
    QPainterPath arrow;
    arrow.moveTo(12, 2.5);
    arrow.lineTo(21, 11.5);
    arrow.lineTo(15.5, 11.5);
    arrow.lineTo(15.5, 21);
    arrow.lineTo(8.5, 21);
    arrow.lineTo(8.5, 11.5);
    arrow.lineTo(3, 11.5);
    arrow.closeSubpath();
    // From the tip to the tail, turning with the arrow.
    QLinearGradient fill(0, 2.5, 0, 21);
    fill.setColorAt(0, QColor(0x4a, 0x90, 0xe2));
    fill.setColorAt(1, QColor(0x1c, 0x5f, 0xb8));
    painter.setPen(QPen(QColor(0x17, 0x4a, 0x8c), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(arrow);
}

void PaintMagnifier(QPainter &painter, bool plus) {
    painter.setPen(QPen(QColor(0x5f, 0x63, 0x68), 3.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(14.6, 14.6), QPointF(21.5, 21.5));
    painter.setPen(QPen(QColor(0x7a, 0x7f, 0x85), 2.2));
    painter.setBrush(QColor(255, 255, 255, 217));
    painter.drawEllipse(QPointF(9.5, 9.5), 7.2, 7.2);
    painter.setPen(QPen(QColor(0x1c, 0x5f, 0xb8), 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
    if (plus)
        painter.drawLine(QPointF(9.5, 6), QPointF(9.5, 13));
}

class TPadIconEngine : public QIconEngine {
public:
    explicit TPadIconEngine(TPadImage image)
        : FImage(image) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        PaintPadImage(*painter, rect, FImage);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new TPadIconEngine(FImage); }

private:
    TPadImage FImage;
};

} // namespace

void PaintPadImage(QPainter &painter, const QRectF &rect, TPadImage image) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A square in the middle of the rectangle, scaled from the 24-unit grid.
    const qreal side = qMin(rect.width(), rect.height());
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    if (image == TPadImage::ZoomIn || image == TPadImage::ZoomOut)
        PaintMagnifier(painter, image == TPadImage::ZoomIn);
    else
        PaintArrow(painter, ArrowAngle(image));
    painter.restore();
}

QIcon PadIcon(TPadImage image) {
    return QIcon(new TPadIconEngine(image));
}
