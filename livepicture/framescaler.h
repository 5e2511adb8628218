#pragma once

#include <QImage>
#include <QSize>

struct AVFrame;
struct SwsContext;

// A decoded frame scaled to size as a picture of QImage::Format_RGB32. The
// scaler is kept in *scaler for the next frame and made anew when the
// frame's size or format changes. A null image when swscale cannot scale it.
QImage ScaledFrame(const AVFrame &frame, const QSize &size, SwsContext *&scaler);
