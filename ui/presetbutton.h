#pragma once

#include <QPushButton>
#include <QString>

// A preset's button: its caption is the preset's name, elided to the button's
// own width, so that no name can widen the list and push the other captions
// out of sight. The whole name is its tooltip.
class TPresetButton : public QPushButton {
    Q_OBJECT

public:
    TPresetButton(const QString &name, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateCaption();

    QString FName;
};
