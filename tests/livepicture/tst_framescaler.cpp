// The decoded frame's way into a picture: swscale writes whole blocks of
// pixels, and every byte it writes must land inside the picture's memory.
#include "framescaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QTest>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TFrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using TFrame = std::unique_ptr<AVFrame, TFrameDeleter>;

// Mid grey in every plane.
TFrame GreyFrame(AVPixelFormat format, const QSize &size) {
    TFrame frame(av_frame_alloc());
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        std::memset(frame->buf[plane]->data, 0x80, frame->buf[plane]->size);
    return frame;
}

// How many bytes swscale writes past a tightly packed picture of size.
qsizetype WrittenPastEnd(const AVFrame &frame, const QSize &size) {
    constexpr qsizetype kGuard = 256;
    const int stride = size.width() * 4;
    const qsizetype length = qsizetype(stride) * size.height();
    std::vector<uint8_t> bytes(size_t(length + kGuard), 0xab);
    SwsContext *scaler =
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), size.width(),
                       size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *const planes[] = {bytes.data()};
    const int strides[] = {stride};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scaler);
    qsizetype past = 0;
    for (qsizetype at = length; at < length + kGuard; ++at)
        if (bytes[size_t(at)] != 0xab)
            past = at - length + 1;
    return past;
}

} // namespace

class TestFrameScaler : public QObject {
    Q_OBJECT

private slots:
    void writesStayInside_data();
    void writesStayInside();
    void scalerFollowsTheFrame();
};

void TestFrameScaler::writesStayInside_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    // A wide, low frame fitted to the pane comes out a pixel or two wide:
    // there swscale writes a block past the picture.
    QTest::newRow("two pixels wide") << int(AV_PIX_FMT_YUV420P) << QSize(16, 16) << QSize(2, 3);
    QTest::newRow("one pixel") << int(AV_PIX_FMT_YUV420P) << QSize(32, 48) << QSize(1, 1);
    QTest::newRow("odd width") << int(AV_PIX_FMT_YUV422P) << QSize(176, 144) << QSize(177, 9);
    QTest::newRow("full range") << int(AV_PIX_FMT_YUVJ420P) << QSize(640, 240) << QSize(2, 100);
    QTest::newRow("no subsampling") << int(AV_PIX_FMT_YUV444P) << QSize(64, 32) << QSize(3, 17);
    QTest::newRow("grey") << int(AV_PIX_FMT_GRAY8) << QSize(48, 48) << QSize(5, 2);
    QTest::newRow("the size it came")
        << int(AV_PIX_FMT_YUV420P) << QSize(320, 240) << QSize(320, 240);
}

void TestFrameScaler::writesStayInside() {
    QFETCH(int, format);
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    const TFrame frame = GreyFrame(AVPixelFormat(format), source);
    QVERIFY(frame);
    SwsContext *scaler = nullptr;
    const QImage image = ScaledFrame(*frame, target, scaler);
    sws_freeContext(scaler);
    QCOMPARE(image.size(), target);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    const qsizetype past = WrittenPastEnd(*frame, target);
    const qsizetype allocated =
        qsizetype(malloc_usable_size(const_cast<uchar *>(image.constBits())));
    QVERIFY2(allocated >= image.sizeInBytes() + past,
             qPrintable(QStringLiteral("%1 bytes, %2 of the picture and %3 written past it")
                            .arg(allocated)
                            .arg(image.sizeInBytes())
                            .arg(past)));
    // Grey stays grey: the lines are where the picture reads them.
    for (const QPoint at : {QPoint(0, 0), QPoint(target.width() - 1, target.height() - 1)})
        QVERIFY2(qAbs(qGray(image.pixel(at)) - 128) <= 8,
                 qPrintable(QString::number(image.pixel(at), 16)));
}

void TestFrameScaler::scalerFollowsTheFrame() {
    // One scaler for the stream, made anew when the frame changes size.
    SwsContext *scaler = nullptr;
    const TFrame small = GreyFrame(AV_PIX_FMT_YUV420P, QSize(64, 48));
    const TFrame large = GreyFrame(AV_PIX_FMT_YUV420P, QSize(320, 240));
    QCOMPARE(ScaledFrame(*small, QSize(32, 24), scaler).size(), QSize(32, 24));
    QCOMPARE(ScaledFrame(*large, QSize(160, 120), scaler).size(), QSize(160, 120));
    QCOMPARE(ScaledFrame(*small, QSize(64, 48), scaler).size(), QSize(64, 48));
    sws_freeContext(scaler);
}

QTEST_GUILESS_MAIN(TestFrameScaler)
#include "tst_framescaler.moc"
