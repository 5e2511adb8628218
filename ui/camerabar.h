#pragma once

#include "camera.h"
#include "tally.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QScrollArea;
class TCameraButton;

// One checkable button per camera, its name beside its link's lamp; the
// checked one is the camera the controls drive. The buttons stay in one row:
// names shorten where the width does not hold them whole, and where it does
// not hold them shortened either, the row scrolls with the names whole, the
// checked one in sight.
// Like a radio group, only the checked button is in the Tab chain; the arrow
// keys move between the buttons.
class TCameraBar : public QWidget {
    Q_OBJECT

public:
    explicit TCameraBar(QWidget *parent = nullptr);

    // Rebuilds the buttons: the first checked, every lamp untried.
    void SetCameras(const QStringList &names);
    void SetSelected(int index);
    void SetLink(int index, const TCameraLink &link);
    // A red frame on program, green on preview, and the accessible name says it.
    void SetTally(int index, TTally tally);
    // Re-reads the link texts after a change of language.
    void ApplyLanguage();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The operator clicked a camera other than the checked one; the bar
    // leaves the check where it is until SetSelected.
    void SelectionWanted(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The row's height at a width, with the scroll bar where it does not fit.
    int RowHeight(int width) const;
    void FitRow();
    void ShowChecked();

    QScrollArea *FScroll;
    QWidget *FRow;
    bool FScrolled = false;
    QList<TCameraButton *> FButtons;
};
