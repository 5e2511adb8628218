#pragma once

#include "camera.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class TCameraButton;

// One checkable button per camera, its name beside its link's lamp; the
// checked one is the camera the controls drive. The buttons flow into further
// rows, and names shorten, where the width does not hold them in one row.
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
    // Re-reads the link texts after a change of language.
    void ApplyLanguage();

signals:
    // The operator clicked a camera other than the checked one; the bar
    // leaves the check where it is until SetSelected.
    void SelectionWanted(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TCameraButton *> FButtons;
};
