#include "padimages.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(TPadImage)

namespace {

// The image drawn at `side` pixels, on transparency.
QImage Render(TPadImage image, int side) {
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    PaintPadImage(painter, QRectF(0, 0, side, side), image);
    return canvas;
}

// Ink at a point given on the images' 24-unit grid.
bool Inked(const QImage &canvas, QPointF point) {
    point *= canvas.width() / 24.0;
    return qAlpha(canvas.pixel(int(point.x()), int(point.y()))) > 128;
}

} // namespace

class TestPadImages : public QObject {
    Q_OBJECT

private slots:
    void arrowsPointTheirWay_data();
    void arrowsPointTheirWay();
    void magnifiers();
};

void TestPadImages::arrowsPointTheirWay_data() {
    QTest::addColumn<TPadImage>("image");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("up") << TPadImage::Up << 0 << -1;
    QTest::newRow("down") << TPadImage::Down << 0 << 1;
    QTest::newRow("left") << TPadImage::Left << -1 << 0;
    QTest::newRow("right") << TPadImage::Right << 1 << 0;
    QTest::newRow("left-up") << TPadImage::LeftUp << -1 << -1;
    QTest::newRow("right-up") << TPadImage::RightUp << 1 << -1;
    QTest::newRow("left-down") << TPadImage::LeftDown << -1 << 1;
    QTest::newRow("right-down") << TPadImage::RightDown << 1 << 1;
}

void TestPadImages::arrowsPointTheirWay() {
    QFETCH(TPadImage, image);
    QFETCH(int, dx);
    QFETCH(int, dy);
    // Beside the middle, the arrow's head is inked on the side it points to,
    // the narrower shaft is not on the other side; at the pad's size and at twice
    // that for a 192 dpi screen.
    const QPointF ahead = QPointF(dx, dy) / std::hypot(dx, dy);
    const QPointF aside(-ahead.y(), ahead.x());
    const QPointF centre(12, 12);
    for (int side : {24, 48}) {
        const QImage canvas = Render(image, side);
        QVERIFY(Inked(canvas, centre + 6.5 * aside + 1.5 * ahead));
        QVERIFY(Inked(canvas, centre - 6.5 * aside + 1.5 * ahead));
        QVERIFY(!Inked(canvas, centre + 6.5 * aside - 1.5 * ahead));
        QVERIFY(!Inked(canvas, centre - 6.5 * aside - 1.5 * ahead));
    }
}

void TestPadImages::magnifiers() {
    const QImage in = Render(TPadImage::ZoomIn, 48);
    const QImage out = Render(TPadImage::ZoomOut, 48);
    // Lens at the top left, handle to the bottom right; the plus has a vertical bar.
    for (const QImage &canvas : {in, out}) {
        QVERIFY(Inked(canvas, {9.5, 2.5}));
        QVERIFY(Inked(canvas, {20, 20}));
        QVERIFY(!Inked(canvas, {20, 4}));
        QVERIFY(Inked(canvas, {7, 9.5}));
    }
    // The sign is blue on the white lens.
    const auto blue = [](const QImage &canvas, QPointF point) {
        const QRgb pixel = canvas.pixel((point * 2).toPoint());
        return qBlue(pixel) > qRed(pixel) + 60;
    };
    QVERIFY(blue(in, {7, 9.5}) && blue(out, {7, 9.5}));
    QVERIFY(blue(in, {9.5, 7}));
    QVERIFY(!blue(out, {9.5, 7}));
}

QTEST_APPLESS_MAIN(TestPadImages)
#include "tst_padimages.moc"
