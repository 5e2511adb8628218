#include "padimages.h"

#include "pictureicon.h"

#include <QPicture>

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
        return QStringLiteral(":/images/zoom-out.pic");
    case TPadImage::FocusNear:
        return QStringLiteral(":/images/focus-near.pic");
    case TPadImage::FocusFar:
        return QStringLiteral(":/images/focus-far.pic");
    case TPadImage::Home:
    default:
        return QStringLiteral(":/images/home.pic");
    }
}

} // namespace

void PaintPadImage(QPainter &painter, const QRectF &rect, TPadImage image) {
    PlayPicture(painter, rect, LoadPicture(PictureName(image)));
}

QIcon PadIcon(TPadImage image) {
    return PictureIcon(LoadPicture(PictureName(image)));
}
