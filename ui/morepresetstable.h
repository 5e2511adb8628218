#pragma once

#include <QTableWidget>

// The table of the presets past the first ten. Its hundreds of cells are one
// stop for Tab and Shift+Tab, also while a name is being edited (it is kept);
// the arrows, Ctrl+Tab and Ctrl+Shift+Tab move from cell to cell inside it.
class TMorePresetsTable : public QTableWidget {
    Q_OBJECT

public:
    TMorePresetsTable(int rows, int columns, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
