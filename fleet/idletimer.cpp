#include "idletimer.h"

#include <QCoreApplication>
#include <QEvent>

TIdleTimer::TIdleTimer(int intervalMs, QObject *parent)
    : QObject(parent) {
    FTimer.setInterval(intervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TIdleTimer::timeout);
    QCoreApplication::instance()->installEventFilter(this);
    FTimer.start();
}

bool TIdleTimer::eventFilter(QObject *watched, QEvent *event) {
    if (event->isInputEvent())
        FTimer.start();
    return QObject::eventFilter(watched, event);
}
