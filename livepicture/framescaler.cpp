#include "framescaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

namespace {

// swscale writes whole blocks of pixels: past the end of a line, and so past
// the end of a picture only a few pixels wide. Each line starts aligned for
// its vector code, and a spare line follows the last.
constexpr qsizetype kLineAlignment = 64;

QImage PaddedPicture(const QSize &size) {
    const qsizetype stride =
        (qsizetype(size.width()) * 4 + kLineAlignment - 1) / kLineAlignment * kLineAlignment;
    auto *bits = static_cast<uchar *>(
        std::aligned_alloc(kLineAlignment, size_t(stride) * size_t(size.height() + 1)));
    if (!bits)
        return {};
    return QImage(bits, size.width(), size.height(), stride, QImage::Format_RGB32, std::free, bits);
}

} // namespace

QImage ScaledFrame(const AVFrame &frame, const QSize &size, SwsContext *&scaler) {
    // The byte order of QImage::Format_RGB32.
    constexpr AVPixelFormat rgb32 =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    scaler = sws_getCachedContext(scaler, frame.width, frame.height, AVPixelFormat(frame.format),
                                  size.width(), size.height(), rgb32, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr);
    if (!scaler || size.isEmpty())
        return {};
    QImage image = PaddedPicture(size);
    if (image.isNull())
        return {};
    uint8_t *const planes[] = {image.bits()};
    const int strides[] = {int(image.bytesPerLine())};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return image;
}
