#pragma once

#include <QMargins>
#include <QRect>

// What a window's frame adds on each side, as the window system tells it:
// nothing until it knows.
QMargins FrameMargins(const QRect &frame, const QRect &client);

// The frame that a dialog about to be shown will get: the window system
// tells its own only once it is on the screen, so each side is the larger of
// its own and its owner's (the same window manager frames both). The top is
// the owner's title bar, or room for one where the owner's frame shows none
// (one not yet known, or the offscreen platform's even border).
QMargins ExpectedFrameMargins(const QMargins &own, const QMargins &owner, qreal devicePixelRatio);

// The frame of the given size, centred over the owner's and moved the least
// distance into the available area; no larger than that area.
QRect DialogFrame(QSize size, const QRect &owner, const QRect &available);
