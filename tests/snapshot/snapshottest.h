#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

// A picture of size: a smooth gradient, or with grain in every pixel, which
// no JPEG quality compresses well.
inline QImage pictureOf(QSize size, bool grainy) {
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(17);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int base = (x * 255 / size.width() + y * 255 / size.height()) / 2;
            const int grain = grainy ? int(random.bounded(96)) - 48 : 0;
            const int value = std::clamp(base + grain, 0, 255);
            line[x] = qRgb(value, 255 - value, (value + 128) % 256);
        }
    }
    return picture;
}

inline QByteArray jpegOf(const QImage &picture, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "jpeg", quality);
    return bytes;
}
