#pragma once

#include <QPushButton>

// A control-pad button: press and release of any mouse button are the whole
// interface; the keyboard cannot trigger it and it has no click action.
class TPadButton : public QPushButton {
    Q_OBJECT

public:
    explicit TPadButton(QWidget *parent = nullptr);

signals:
    void mouseDown(TPadButton *sender, Qt::MouseButton button);
    void mouseUp(TPadButton *sender, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
