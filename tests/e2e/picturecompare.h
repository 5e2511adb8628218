#pragma once

#include <QImage>
#include <QRect>

// The mean difference of two pictures of one size per channel, 0..255, with
// the part left out where it differs by design (a stream's time code); 255
// for pictures that cannot be compared.
inline double MeanDifference(const QImage &a, const QImage &b, const QRect &leftOut = QRect()) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.isNull() || left.size() != right.size())
        return 255;
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            if (leftOut.contains(x, y))
                continue;
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            count += 3;
        }
    return count ? double(sum) / double(count) : 255;
}
