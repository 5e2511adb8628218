#pragma once

#include <QPushButton>
#include <QString>

// A preset's button: a badge with the preset's number, then its name, elided
// to the button's own width, so that no name can widen the list and push the
// other captions out of sight. The whole name is its tooltip. The number is
// what the digit keys call, whichever presets are hidden.
class TPresetButton : public QPushButton {
    Q_OBJECT

public:
    TPresetButton(int number, const QString &name, QWidget *parent);

    // The badge's text.
    QString Badge() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect ContentsRect() const;
    QRect BadgeRect() const;
    QFont BadgeFont() const;
    void UpdateCaption();

    int FNumber;
    QString FName;
};
