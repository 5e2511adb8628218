#pragma once

#include <QGridLayout>
#include <QLayout>
#include <QList>

// How many columns of at least columnWidth, gap apart, fit into width; at
// least one, and no more than there are items.
int ColumnCount(int width, int columnWidth, int gap, int items);

// A grid whose cells stay square: it takes the largest square cells that fit,
// centred in its rectangle, and its buttons' icons keep their share of them.
class TSquareGridLayout : public QGridLayout {
public:
    using QGridLayout::QGridLayout;

    void setGeometry(const QRect &rect) override;
};

// Rows of one height that fill a column from the top and flow into further
// columns when the width holds them, so that a wide window shows them side by
// side rather than stretched. The rows share the height there is between
// their smallest and largest height, so that all of them are seen whole
// where they fit.
class TColumnsLayout : public QLayout {
public:
    TColumnsLayout(int columnWidth, int minimumRow, int maximumRow, QWidget *parent);
    ~TColumnsLayout() override;

    void SetRowHeights(int minimumRow, int maximumRow);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int Gap() const;
    int Rows(int width) const;

    int FColumnWidth;
    int FMinimumRow;
    int FMaximumRow;
    QList<QLayoutItem *> FItems;
};
