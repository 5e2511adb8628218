#include "keyfilter.h"

#include "application.h"
#include "keystilldown.h"
#include "steering.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {
// For the kinds of key that are held: their code is one of the group's.
TMotionCode MotionOf(const TKeyAction &action) {
    if (action.Kind == TKeyAction::Zoom)
        return TZoomCode(action.Code);
    if (action.Kind == TKeyAction::Focus)
        return TFocusCode(action.Code);
    return TPanTiltCode(action.Code);
}
} // namespace

TKeyFilter::TKeyFilter(QWidget *window, TSteering &steering)
    : QObject(window)
    , FWindow(window)
    , FSteering(steering) {
    qApp->installEventFilter(this);
}

TKeyFilter::~TKeyFilter() {
    qApp->removeEventFilter(this);
}

void TKeyFilter::ForgetHeld() {
    FKeys.ReleaseAll();
}

bool TKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held key's release counts wherever it lands (a popup may have the
    // focus meanwhile); presses only inside the active window.
    const bool held = FKeys.IsHeld(key->key(), key->modifiers(), key->nativeScanCode());
    if (!held && (widget->window() != FWindow || !FWindow->isActiveWindow()))
        return false;
    // What is typed into a field is text: it neither steers nor recalls.
    if (!held && qobject_cast<const QLineEdit *>(widget))
        return false;
    try {
        return SteeringKey(key);
    } catch (...) {
        HandleException();
        return true;
    }
}

bool TKeyFilter::SteeringKey(const QKeyEvent *event) {
    const TKeyAction action = KeyAction(event->key(), event->modifiers());
    if (event->type() == QEvent::KeyRelease) {
        const bool held = FKeys.IsHeld(event->key(), event->modifiers(), event->nativeScanCode());
        // An auto-repeat release Qt did not mark: the key stays held.
        const bool repeat =
            event->isAutoRepeat() || (held && KeyStillDown(event->nativeScanCode()));
        if (const auto number =
                FKeys.Release(event->key(), event->modifiers(), event->nativeScanCode(), repeat))
            FSteering.Release({THeldInput::Key, *number});
        return held || action.Kind != TKeyAction::None;
    }
    if (const auto press = FKeys.Press(event->key(), event->modifiers(), event->nativeScanCode(),
                                       event->isAutoRepeat())) {
        if (press->Held == 0)
            emit KeyPressed(press->Action);
        else
            FSteering.Press({THeldInput::Key, press->Held}, MotionOf(press->Action));
    }
    return action.Kind != TKeyAction::None;
}
