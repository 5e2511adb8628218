#include "windowfit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void FitToContents(QWidget &window, const QWidget &cameraBar, const QWidget &presets,
                   const QWidget &presetList) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect work =
        (window.screen() ? window.screen()->availableGeometry() : inner).marginsRemoved(frame);
    // The pad takes a share of each widening: a few passes close the gap.
    for (int pass = 0; pass < 12; ++pass) {
        const int wider =
            cameraBar.isVisibleTo(&window) ? cameraBar.sizeHint().width() - cameraBar.width() : 0;
        const int taller = presets.heightForWidth(presetList.width()) - presetList.height();
        const QSize grown =
            QSize(window.width() + std::max(wider, 0), window.height() + std::max(taller, 0))
                .boundedTo(work.size())
                .expandedTo(window.size());
        if (grown == window.size())
            return;
        QRect bounds(QPoint(), grown);
        bounds.moveCenter(window.geometry().center());
        bounds.moveLeft(std::clamp(bounds.left(), work.left(), work.right() + 1 - bounds.width()));
        bounds.moveTop(std::clamp(bounds.top(), work.top(), work.bottom() + 1 - bounds.height()));
        window.setGeometry(bounds);
    }
}
