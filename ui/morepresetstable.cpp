#include "morepresetstable.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace {

bool IsTab(const QKeyEvent &event) {
    return event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
}

// The editor's Tab ends the edit and goes on to the view, which leaves the
// table with it; Ctrl+Tab keeps the default, the next cell's editor.
class TLeavingDelegate : public QStyledItemDelegate {
public:
    explicit TLeavingDelegate(QAbstractItemView *view)
        : QStyledItemDelegate(view)
        , FView(view) {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            if (IsTab(key) && !key.modifiers().testFlag(Qt::ControlModifier)) {
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                QKeyEvent onward(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
                QCoreApplication::sendEvent(FView, &onward);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QAbstractItemView *FView;
};

} // namespace

TMorePresetsTable::TMorePresetsTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent) {
    setTabKeyNavigation(false);
    setItemDelegate(new TLeavingDelegate(this));
}

void TMorePresetsTable::keyPressEvent(QKeyEvent *event) {
    if (IsTab(*event) && event->modifiers().testFlag(Qt::ControlModifier)) {
        const bool forward =
            event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
        const QModelIndex next = moveCursor(forward ? MoveNext : MovePrevious, event->modifiers());
        if (next.isValid())
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}
