/*
 * Places two window frames side by side in a work area, centring the pair and sliding the second
 * left over the first where both do not fit.
 */
#include "placement.h"

#include <algorithm>

namespace camsim {

SideBySide PlaceSideBySide(const QRect &area, QSize first, QSize second) {
    first = first.boundedTo(area.size());
    const int spare = area.width() - first.width() - second.width();
    const int left = area.left() + std::max(spare / 2, 0);
    const int height = std::max(first.height(), second.height());
    const int top = area.top() + std::max((area.height() - height) / 2, 0);
    // For example, an area 0..1919 with widths 1200 and 900 has a spare of -180, so the first
    // starts at 0 and the second at 1020.
    const int secondLeft =
        std::max(std::min(left + first.width(), area.right() + 1 - second.width()), area.left());
    return {QRect(QPoint(left, top), first), QRect(QPoint(secondLeft, top), second)};
}

} // namespace camsim
