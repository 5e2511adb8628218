#include "layouts.h"

#include <QAbstractButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// The share of a pad button its icon takes: 24 of 40 at the smallest.
constexpr double IconShare = 0.6;

} // namespace

int ColumnCount(int width, int columnWidth, int gap, int items) {
    const int fitting = (width + gap) / std::max(columnWidth + gap, 1);
    return std::clamp(fitting, 1, std::max(items, 1));
}

void TSquareGridLayout::setGeometry(const QRect &rect) {
    const int columns = std::max(columnCount(), 1);
    const int rows = std::max(rowCount(), 1);
    const int horizontal = std::max(horizontalSpacing(), 0);
    const int vertical = std::max(verticalSpacing(), 0);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int cell = std::max(std::min((inner.width() - (columns - 1) * horizontal) / columns,
                                       (inner.height() - (rows - 1) * vertical) / rows),
                              0);
    QRect square(0, 0, columns * cell + (columns - 1) * horizontal,
                 rows * cell + (rows - 1) * vertical);
    square.moveCenter(inner.center());
    QGridLayout::setGeometry(square.marginsAdded(contentsMargins()));
    const int icon = int(cell * IconShare);
    for (int i = 0; i < count(); ++i)
        if (auto *button = qobject_cast<QAbstractButton *>(itemAt(i)->widget()))
            button->setIconSize(QSize(icon, icon));
}

TColumnsLayout::TColumnsLayout(int columnWidth, int minimumRow, int maximumRow, QWidget *parent)
    : QLayout(parent)
    , FColumnWidth(columnWidth)
    , FMinimumRow(minimumRow)
    , FMaximumRow(maximumRow) {}

TColumnsLayout::~TColumnsLayout() {
    qDeleteAll(FItems);
}

void TColumnsLayout::SetRowHeights(int minimumRow, int maximumRow) {
    if (minimumRow == FMinimumRow && maximumRow == FMaximumRow)
        return;
    FMinimumRow = minimumRow;
    FMaximumRow = maximumRow;
    invalidate();
}

void TColumnsLayout::addItem(QLayoutItem *item) {
    FItems.append(item);
}

int TColumnsLayout::count() const {
    return int(FItems.size());
}

QLayoutItem *TColumnsLayout::itemAt(int index) const {
    return FItems.value(index);
}

QLayoutItem *TColumnsLayout::takeAt(int index) {
    return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

QSize TColumnsLayout::sizeHint() const {
    return {FColumnWidth, heightForWidth(FColumnWidth)};
}

QSize TColumnsLayout::minimumSize() const {
    return {0, heightForWidth(FColumnWidth)};
}

Qt::Orientations TColumnsLayout::expandingDirections() const {
    return {};
}

bool TColumnsLayout::hasHeightForWidth() const {
    return true;
}

int TColumnsLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return Rows(width - margins.left() - margins.right()) * FMinimumRow + margins.top() +
           margins.bottom();
}

void TColumnsLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int rows = Rows(inner.width());
    const int columns = ColumnCount(inner.width(), FColumnWidth, Gap(), count());
    const int width = (inner.width() - (columns - 1) * Gap()) / columns;
    const int height = std::clamp(inner.height() / std::max(rows, 1), FMinimumRow, FMaximumRow);
    for (int i = 0; i < count(); ++i) {
        const int column = i / rows;
        // The last column takes the pixels the division leaves over.
        const int left = inner.left() + column * (width + Gap());
        const int right = column == columns - 1 ? inner.right() + 1 : left + width;
        FItems[i]->setGeometry(QRect(left, inner.top() + i % rows * height, right - left, height));
    }
}

int TColumnsLayout::Gap() const {
    const QWidget *parent = parentWidget();
    return parent ? std::max(parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 0)
                  : 0;
}

int TColumnsLayout::Rows(int width) const {
    const int columns = ColumnCount(width, FColumnWidth, Gap(), count());
    return (count() + columns - 1) / columns;
}
