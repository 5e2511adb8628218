#include "padimages.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QResource>

namespace {

// The pictures recorded from ui/images/*.svg at build time.
QString PictureName(TPadImage image) {
    switch (image) {
    case TPadImage::Up:
        return QStringLiteral(":/images/arrow-up.pic");
    case TPadImage::Down:
        return QStringLiteral(":/images/arrow-down.pic");
    case TPadImage::Left:
        return QStringLiteral(":/images/arrow-left.pic");
    case TPadImage::Right:
        return QStringLiteral(":/images/arrow-right.pic");
    case TPadImage::LeftUp:
        return QStringLiteral(":/images/arrow-left-up.pic");
    case TPadImage::RightUp:
        return QStringLiteral(":/images/arrow-right-up.pic");
    case TPadImage::LeftDown:
        return QStringLiteral(":/images/arrow-left-down.pic");
    case TPadImage::RightDown:
        return QStringLiteral(":/images/arrow-right-down.pic");
    case TPadImage::ZoomIn:
        return QStringLiteral(":/images/zoom-in.pic");
    case TPadImage::ZoomOut:
    default:
        return QStringLiteral(":/images/zoom-out.pic");
    }
}

QPicture LoadPicture(TPadImage image) {
    // Read in place: no file engine for a resource that is already in memory.
    const QByteArray data = QResource(PictureName(image)).uncompressedData();
    QPicture picture;
    picture.setData(data.constData(), uint(data.size()));
    return picture;
}

void PlayPicture(QPainter &painter, const QRectF &rect, const QPicture &picture) {
    const QRect box = picture.boundingRect();
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The view box, kept square in the middle of the rectangle.
    const qreal scale = qMin(rect.width() / box.width(), rect.height() / box.height());
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(box).center());
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

class TPadIconEngine : public QIconEngine {
public:
    explicit TPadIconEngine(const QPicture &picture)
        : FPicture(picture) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        if (mode != QIcon::Disabled) {
            PlayPicture(*painter, rect, FPicture);
            return;
        }
        // The recording sets its own opacity, so the faded image goes through a layer.
        const qreal ratio = painter->device()->devicePixelRatioF();
        QImage layer(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        PlayPicture(layerPainter, QRectF(QPointF(), rect.size()), FPicture);
        layerPainter.end();
        painter->save();
        painter->setOpacity(0.4);
        painter->drawImage(rect.topLeft(), layer);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new TPadIconEngine(FPicture); }

private:
    QPicture FPicture;
};

} // namespace

void PaintPadImage(QPainter &painter, const QRectF &rect, TPadImage image) {
    PlayPicture(painter, rect, LoadPicture(image));
}

QIcon PadIcon(TPadImage image) {
    return QIcon(new TPadIconEngine(LoadPicture(image)));
}
