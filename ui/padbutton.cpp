#include "padbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>

TPadButton::TPadButton(QWidget *parent)
    : QPushButton(parent) {}

void TPadButton::mousePressEvent(QMouseEvent *event) {
    // Accepting every button keeps the implicit grab, so the release comes
    // back here even when the pointer has left the button meanwhile.
    event->accept();
    setDown(true);
    emit mouseDown(this, event->button());
}

void TPadButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->buttons() == Qt::NoButton)
        setDown(false);
    emit mouseUp(this, event->button());
}

void TPadButton::mouseMoveEvent(QMouseEvent *event) {
    // The button stays down while held, wherever the pointer goes.
    event->accept();
}

static bool IsActivationKey(const QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

void TPadButton::keyPressEvent(QKeyEvent *event) {
    if (IsActivationKey(event)) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TPadButton::keyReleaseEvent(QKeyEvent *event) {
    if (IsActivationKey(event)) {
        event->ignore();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
