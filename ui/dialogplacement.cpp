#include "dialogplacement.h"

#include <algorithm>
#include <cmath>

namespace {

// Room for a title bar where the owner's frame shows none, in device pixels:
// a window manager's is commonly 20 to 37 high.
const int TitleBarRoom = 32;

} // namespace

QMargins FrameMargins(const QRect &frame, const QRect &client) {
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QMargins ExpectedFrameMargins(const QMargins &own, const QMargins &owner, qreal devicePixelRatio) {
    const bool ownerTitled = owner.top() > std::max({owner.left(), owner.right(), owner.bottom()});
    const int titleBar =
        ownerTitled ? owner.top() : int(std::ceil(TitleBarRoom / devicePixelRatio));
    return {std::max(own.left(), owner.left()), std::max(own.top(), titleBar),
            std::max(own.right(), owner.right()), std::max(own.bottom(), owner.bottom())};
}

QRect DialogFrame(QSize size, const QRect &owner, const QRect &available) {
    QRect frame(QPoint(), size.boundedTo(available.size()));
    frame.moveCenter(owner.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              available.left() + available.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             available.top() + available.height() - frame.height()));
    return frame;
}
