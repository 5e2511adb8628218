#pragma once

#include <QList>
#include <QPushButton>

// A control-pad button: held while a mouse button, or Space, Enter or Select
// with the focus on it, is down, and let go of on its release or when the
// focus leaves. It has no click action.
class TPadButton : public QPushButton {
    Q_OBJECT

public:
    explicit TPadButton(QWidget *parent = nullptr);

signals:
    void mouseDown(TPadButton *sender, Qt::MouseButton button);
    void mouseUp(TPadButton *sender, Qt::MouseButton button);
    // Once per hold: the platform's repeats say nothing.
    void keyDown(TPadButton *sender, int key);
    void keyUp(TPadButton *sender, int key);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ShowDown();

    QList<int> FHeldKeys;
    Qt::MouseButtons FHeldButtons;
};
