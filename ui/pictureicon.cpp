#include "pictureicon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QResource>

namespace {

class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(const QPicture &picture)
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

    QIconEngine *clone() const override { return new TPictureIconEngine(FPicture); }

private:
    QPicture FPicture;
};

} // namespace

QPicture LoadPicture(const QString &name) {
    // Read in place: no file engine for a resource that is already in memory.
    const QByteArray data = QResource(name).uncompressedData();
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
    const qreal scale = qMin(rect.width() / box.width(), rect.height() / box.height());
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(box).center());
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

QIcon PictureIcon(const QPicture &picture) {
    return QIcon(new TPictureIconEngine(picture));
}
