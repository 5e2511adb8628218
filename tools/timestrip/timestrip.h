#pragma once

#include <QtGlobal>

#include <optional>

class QImage;

// A time code near a frame's bottom-left corner: two rows of 22 square blocks,
// white for one and black for zero, holding a start pattern, 32 bits of time
// and a CRC-8. Blocks are 16 pixels in a 720-line frame and scale with the
// height (8 at least), laid on the 8-pixel transform grid of a video encoder,
// so that the strip survives lossy coding at 640x360.

// The clock a strip carries: CLOCK_MONOTONIC in milliseconds, mod 2^32 (the
// clock std::chrono::steady_clock reads in any other process on this machine).
quint32 TimeStripNow();

// Draws ms into image, over what is there; an image too small stays as it is.
void DrawTimeStrip(QImage &image, quint32 ms);

// The time in image's strip, or nullopt when it has none that reads cleanly.
std::optional<quint32> ReadTimeStrip(const QImage &image);
