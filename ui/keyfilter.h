#pragma once

#include "keysteering.h"

#include <QObject>

class QKeyEvent;
class QWidget;
class TSteering;

// The window's keys, taken before any control sees them so that they work
// wherever the focus is inside the window, but for a text field: held
// steering keys go to the steering, the others come out as KeyPressed.
class TKeyFilter : public QObject {
    Q_OBJECT

public:
    // Installs itself on the application for as long as it lives.
    TKeyFilter(QWidget *window, TSteering &steering);
    ~TKeyFilter() override;

    // The window lost the keys (deactivated, hidden): their releases may never come.
    void ForgetHeld();

signals:
    void KeyPressed(const TKeyAction &action); // home, a preset, a camera

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool SteeringKey(const QKeyEvent *event);

    QWidget *const FWindow;
    TSteering &FSteering;
    TKeySteering FKeys;
};
