#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class QStyleOptionButton;

// A preset's button: a badge with the preset's number, then its name, elided
// to the button's own width, so that no name can widen the list and push the
// other captions out of sight. The whole name is its tooltip. The number is
// what the digit keys call, whichever presets are hidden. A picture of the
// preset, where there is one, fills the button behind badge and name.
class TPresetButton : public QPushButton {
    Q_OBJECT

public:
    TPresetButton(int number, const QString &name, QWidget *parent);

    // The badge's text.
    QString Badge() const;
    // A null picture leaves the button plain.
    void SetPicture(const QImage &picture);
    const QImage &Picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect ContentsRect() const;
    QRect BadgeRect() const;
    QFont BadgeFont() const;
    void UpdateCaption();
    void PaintPicture(QPainter &painter, const QStyleOptionButton &option);

    int FNumber;
    QString FName;
    QImage FPicture;
    QPixmap FScaled; // FPicture as last painted, for the size and scale it was painted at
};
