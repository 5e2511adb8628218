#include "sceneview.h"

#include "panorama.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace camsim {
namespace {

QPen cosmetic(const QColor &color, double width = 1.0) {
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

QString azimuthLabel(double az) {
    double wrapped = std::fmod(az + 540.0, 360.0) - 180.0;
    if (std::abs(wrapped + 180.0) < 1e-9)
        wrapped = 180.0;
    return QString::number(wrapped, 'g', 4) + u'\u00b0';
}

// Where the world lies in a view of size: pixels per degree, the transform
// from degrees to pixels, and the degrees in sight.
struct View {
    double scale;
    QTransform world;
    QRectF visible;
};

View viewOf(QSizeF size, const PtzPosition &position) {
    const double w = size.width();
    const double h = size.height();
    const double scale = w / (SceneView::WideAngle / position.zoom);
    const QTransform world(scale, 0, 0, -scale, w / 2 - position.pan * scale,
                           h / 2 + position.tilt * scale);
    return {scale, world, world.inverted().mapRect(QRectF(QPointF(0, 0), size))};
}

void paintWorld(QPainter &p, QSizeF size, const PtzPosition &position) {
    const View view = viewOf(size, position);
    const QTransform &world = view.world;
    const QRectF &visible = view.visible;
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(world);
    drawBackdrop(p, visible);

    // The world repeats every 360°; draw each copy that reaches into view.
    // Neighbouring copies overlap by a degree so that no seam shows.
    for (const double offset : {-360.0, 0.0, 360.0}) {
        const double az0 = std::max(-181.0, visible.left() - offset);
        const double az1 = std::min(181.0, visible.right() - offset);
        if (az0 >= az1)
            continue;
        p.setTransform(QTransform::fromTranslate(offset, 0) * world);
        drawPanorama(p, az0, az1, 2.0 / view.scale);
    }
    p.resetTransform();
}

void paintOverlay(QPainter &p, QSizeF size, const PtzPosition &position, bool moving) {
    const View view = viewOf(size, position);
    const QTransform &world = view.world;
    const QRectF &visible = view.visible;
    const double scale = view.scale;
    const double w = size.width();
    const double h = size.height();
    p.setRenderHint(QPainter::Antialiasing);

    // Grid of azimuth and elevation, spaced to stay readable at any zoom.
    double step = 30.0;
    for (const double candidate : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0}) {
        if (candidate * scale >= 70.0) {
            step = candidate;
            break;
        }
    }
    QFont small = p.font();
    small.setPointSizeF(8.5);
    p.setFont(small);
    const QColor gridLine(255, 255, 255, 70);
    const auto label = [&p](const QPointF &at, const QString &text) {
        p.setPen(QColor(0, 0, 0, 150));
        p.drawText(at + QPointF(1, 1), text);
        p.setPen(QColor(255, 255, 255, 230));
        p.drawText(at, text);
    };
    for (double az = std::ceil(visible.left() / step) * step; az <= visible.right(); az += step) {
        const double x = world.map(QPointF(az, 0)).x();
        p.setPen(cosmetic(gridLine));
        p.drawLine(QPointF(x, 0), QPointF(x, h));
        label(QPointF(x + 4, h - 8), azimuthLabel(az));
    }
    for (double el = std::ceil(visible.top() / step) * step; el <= visible.bottom(); el += step) {
        const double y = world.map(QPointF(0, el)).y();
        p.setPen(cosmetic(gridLine));
        p.drawLine(QPointF(0, y), QPointF(w, y));
        if (y > 44 && y < h - 24) // clear of the readout and the azimuth labels
            label(QPointF(6, y - 4), QString::number(el, 'g', 4) + u'\u00b0');
    }

    // On-screen display: crosshair, position, motion.
    const QPointF centre(w / 2, h / 2);
    for (const auto &[colour, width] :
         {std::pair{QColor(0, 0, 0, 120), 3.0}, std::pair{QColor(255, 255, 255, 220), 1.2}}) {
        p.setPen(cosmetic(colour, width));
        p.drawLine(centre + QPointF(-18, 0), centre + QPointF(-6, 0));
        p.drawLine(centre + QPointF(6, 0), centre + QPointF(18, 0));
        p.drawLine(centre + QPointF(0, -18), centre + QPointF(0, -6));
        p.drawLine(centre + QPointF(0, 6), centre + QPointF(0, 18));
    }
    QFont osd = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    osd.setPointSizeF(10.5);
    osd.setBold(true);
    p.setFont(osd);
    const QString readout =
        u"PAN %1\u00b0  TILT %2\u00b0  ZOOM %3\u00d7"_s.arg(position.pan, 7, 'f', 1)
            .arg(position.tilt, 6, 'f', 1)
            .arg(position.zoom, 4, 'f', 1);
    const QRectF readoutBox = QRectF(QPointF(10, 10), p.fontMetrics().size(0, readout))
                                  .adjusted(-6, -3, 6, 3)
                                  .translated(6, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(readoutBox, 4, 4);
    p.setPen(Qt::white);
    p.drawText(readoutBox, Qt::AlignCenter, readout);

    const QString motion = moving ? u"MOVING"_s : u"STILL"_s;
    const QSizeF motionSize = p.fontMetrics().size(0, motion);
    const QRectF motionBox =
        QRectF(QPointF(w - 16 - motionSize.width() - 22, 13), motionSize).adjusted(-6, -3, 28, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(motionBox, 4, 4);
    p.setBrush(moving ? QColor(0xff, 0x45, 0x3a) : QColor(0x8a, 0x93, 0x9b));
    p.drawEllipse(QPointF(motionBox.left() + 12, motionBox.center().y()), 5, 5);
    p.setPen(Qt::white);
    p.drawText(motionBox.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, motion);
}

// How far the view is out of focus, as a blur radius in pixels of an image
// width wide; 0 near the best focus for the zoom.
double blurRadius(const PtzPosition &position, double width) {
    // A little depth of field, so that there is a sharp spot to find.
    constexpr double sharpWithin = 8.0;
    const double error = std::abs(position.focus - bestFocus(position.zoom)) - sharpWithin;
    return error > 0 ? std::min(error, 500.0) / 20.0 * width / 800.0 : 0.0;
}

QImage defocus(const QImage &image, double radius) {
    // Down and up again, both smooth: cheap enough for every frame, and the
    // further out of focus, the fewer pixels survive.
    const QSize small = (QSizeF(image.size()) / (1.0 + radius)).toSize().expandedTo({1, 1});
    QImage blurred = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred.setDevicePixelRatio(image.devicePixelRatio());
    return blurred;
}

} // namespace

void paintScene(QPainter &painter, QSizeF size, const PtzPosition &position, bool moving) {
    paintWorld(painter, size, position);
    paintOverlay(painter, size, position, moving);
}

QImage renderScene(QSize size, const PtzPosition &position, bool moving, qreal pixelRatio) {
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::black); // under the antialiased edges of the sky
    const double radius = blurRadius(position, image.width());
    {
        QPainter painter(&image);
        if (radius <= 0)
            paintScene(painter, size, position, moving);
        else
            paintWorld(painter, size, position);
    }
    if (radius <= 0)
        return image;
    // Only the optics blur: the display is drawn sharp over the blurred world.
    image = defocus(image, radius);
    QPainter painter(&image);
    paintOverlay(painter, size, position, moving);
    painter.end();
    return image;
}

SceneView::SceneView(QWidget *parent)
    : QWidget(parent) {
    setMinimumSize(320, 180);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SceneView::setView(const PtzPosition &position, bool moving) {
    if (position.pan == m_position.pan && position.tilt == m_position.tilt &&
        position.zoom == m_position.zoom && position.focus == m_position.focus &&
        moving == m_moving)
        return;
    m_position = position;
    m_moving = moving;
    update();
}

QSize SceneView::sizeHint() const {
    return {800, 450};
}

void SceneView::paintEvent(QPaintEvent *) {
    QPainter(this).drawImage(QPointF(0, 0),
                             renderScene(size(), m_position, m_moving, devicePixelRatioF()));
}

} // namespace camsim
