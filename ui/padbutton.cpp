#include "padbutton.h"

#include "keystilldown.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

TPadButton::TPadButton(QWidget *parent)
    : QPushButton(parent) {}

void TPadButton::ShowDown() {
    setDown(FHeldButtons != Qt::NoButton || !FHeldKeys.isEmpty());
}

void TPadButton::mousePressEvent(QMouseEvent *event) {
    // Accepting every button keeps the implicit grab, so the release comes
    // back here even when the pointer has left the button meanwhile.
    event->accept();
    FHeldButtons = event->buttons() | event->button();
    ShowDown();
    emit mouseDown(this, event->button());
}

void TPadButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    FHeldButtons = event->buttons();
    ShowDown();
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
    if (!IsActivationKey(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || FHeldKeys.contains(event->key()))
        return;
    FHeldKeys.append(event->key());
    ShowDown();
    emit keyDown(this, event->key());
}

void TPadButton::keyReleaseEvent(QKeyEvent *event) {
    if (!IsActivationKey(event)) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // X11 may leave a repeat's release unmarked: the key is down all the same.
    if (event->isAutoRepeat() || KeyStillDown(event->nativeScanCode()) ||
        !FHeldKeys.removeOne(event->key()))
        return;
    ShowDown();
    emit keyUp(this, event->key());
}

void TPadButton::focusOutEvent(QFocusEvent *event) {
    // The keys' releases go elsewhere from now on.
    for (const int key : std::exchange(FHeldKeys, {}))
        emit keyUp(this, key);
    ShowDown();
    QPushButton::focusOutEvent(event);
}
