/*
 * Tests the time strip that DrawTimeStrip paints into a frame and ReadTimeStrip recovers. The
 * checks cover exact readback at three frame sizes, readback after JPEG at quality 50, and
 * readback after the frame is halved. Plain, busy or one-bit-altered frames must read as no strip,
 * and a frame that is too small is left untouched. TimeStripNow is checked against steady_clock.
 */
#include "timestrip.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <chrono>

namespace {

// A busy picture for the strip to sit on: colour gradients and stripes.
QImage Scene(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(0.5, QColor(240, 240, 200));
    gradient.setColorAt(1, QColor(20, 100, 30));
    painter.fillRect(image.rect(), gradient);
    // Five-pixel stripes every 13 pixels, with colours that shift along x, add hard edges over the
    // gradient that JPEG compression has to carry.
    for (int x = 0; x < size.width(); x += 13)
        painter.fillRect(x, 0, 5, size.height(), QColor(x % 256, 255 - x % 256, 128));
    return image;
}

QImage Jpeg(const QImage &image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode yields a null image, which the callers' size checks catch.
    if (!image.save(&buffer, "JPG", quality))
        return {};
    return QImage::fromData(bytes, "JPG");
}

} // namespace

class TestTimeStrip : public QObject {
    Q_OBJECT

private slots:
    void readsBack_data();
    void readsBack();
    void scaledFrame();
    void noStrip_data();
    void noStrip();
    void tooSmall();
    void clock();
};

void TestTimeStrip::readsBack_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<quint32>("ms");

    // Each size is paired with no bits set, all bits set, only the top and bottom bits, and a
    // mixed pattern.
    for (const QSize size : {QSize(1280, 720), QSize(640, 360), QSize(1920, 1080)}) {
        const int w = size.width();
        const int h = size.height();
        QTest::addRow("%dx%d zero", w, h) << size << 0u;
        QTest::addRow("%dx%d all ones", w, h) << size << 0xffffffffu;
        QTest::addRow("%dx%d both ends", w, h) << size << 0x80000001u;
        QTest::addRow("%dx%d alternating", w, h) << size << 0x55aa33ccu;
    }
}

void TestTimeStrip::readsBack() {
    QFETCH(QSize, size);
    QFETCH(quint32, ms);

    QImage frame = Scene(size);
    DrawTimeStrip(frame, ms);
    QCOMPARE(ReadTimeStrip(frame), ms);
    // The size check keeps a failed encode from passing as a lossy one. The second read shows the
    // strip survives compression at quality 50.
    const QImage coded = Jpeg(frame, 50);
    QCOMPARE(coded.size(), size);
    QCOMPARE(ReadTimeStrip(coded), ms);
}

void TestTimeStrip::scaledFrame() {
    // A strip drawn at 720 lines still reads after the frame is halved.
    QImage frame = Scene({1280, 720});
    DrawTimeStrip(frame, 987654321u);
    const QImage half = frame.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(ReadTimeStrip(Jpeg(half, 50)), 987654321u);
}

void TestTimeStrip::noStrip_data() {
    QTest::addColumn<QImage>("frame");

    QTest::newRow("scene") << Scene({640, 360});
    QImage white(640, 360, QImage::Format_RGB32);
    white.fill(Qt::white);
    QTest::newRow("white") << white;
    QImage black(640, 360, QImage::Format_RGB32);
    black.fill(Qt::black);
    QTest::newRow("black") << black;

    // The lowest time bit turned over (640x360: 8-pixel blocks, rows from
    // line 336, the time's last bit in the second row's 14th block).
    QImage flipped = Scene({640, 360});
    DrawTimeStrip(flipped, 0x12345678u);
    const QRect lowest(13 * 8, 344, 8, 8);
    QPainter painter(&flipped);
    // The fill is the opposite of the block's current grey, so the bit flips whichever value it
    // held.
    painter.fillRect(lowest, qGray(flipped.pixel(lowest.center())) > 128 ? Qt::black : Qt::white);
    painter.end();
    QTest::newRow("one bit off") << flipped;
}

void TestTimeStrip::noStrip() {
    QFETCH(QImage, frame);
    // Every frame must read as absent both as drawn and after JPEG, so compression noise cannot
    // produce a strip.
    QCOMPARE(ReadTimeStrip(frame), std::nullopt);
    QCOMPARE(ReadTimeStrip(Jpeg(frame, 50)), std::nullopt);
}

void TestTimeStrip::tooSmall() {
    QImage frame = Scene({160, 90});
    const QImage before = frame;
    // At 160x90 DrawTimeStrip changes no pixel, and the reader then finds nothing.
    DrawTimeStrip(frame, 42u);
    QCOMPARE(frame, before);
    QCOMPARE(ReadTimeStrip(frame), std::nullopt);
}

void TestTimeStrip::clock() {
    // The strip's clock is the one another process reads with steady_clock.
    const auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const quint32 strip = TimeStripNow();
    // steady is read first, so strip minus steady should fall between zero and one second.
    // Unsigned wrap-around keeps that true even if the 32-bit millisecond count rolls over between
    // the readings.
    QVERIFY(quint32(strip - quint32(steady.count())) < 1000u);
}

QTEST_GUILESS_MAIN(TestTimeStrip)
#include "tst_timestrip.moc"
