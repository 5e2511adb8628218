#include "idletimer.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

TIdleTimer::TIdleTimer(int intervalMs, QObject *parent)
    : QObject(parent)
    , FInterval(intervalMs)
    , FLastInput(std::chrono::steady_clock::now()) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TIdleTimer::timeout);
    QCoreApplication::instance()->installEventFilter(this);
}

void TIdleTimer::Arm() {
    if (FTimer.isActive())
        return;
    const auto left = FLastInput + FInterval - std::chrono::steady_clock::now();
    FTimer.start(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                          std::chrono::milliseconds(0)));
}

bool TIdleTimer::eventFilter(QObject *watched, QEvent *event) {
    if (event->isInputEvent()) {
        FLastInput = std::chrono::steady_clock::now();
        if (FTimer.isActive())
            FTimer.start(FInterval);
    }
    return QObject::eventFilter(watched, event);
}
