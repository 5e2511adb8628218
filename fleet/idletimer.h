#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Fires once the application has been left alone for the interval: a new
// error line waits while the operator works, and shows at the latest that
// long after the last keyboard or mouse input. Armed for each piece of news,
// it ticks not at all while there is none.
class TIdleTimer : public QObject {
    Q_OBJECT

public:
    TIdleTimer(int intervalMs, QObject *parent);

    // Fires at the next turn of the loop when the input is that long past already.
    void Arm();

signals:
    void timeout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const std::chrono::milliseconds FInterval;
    std::chrono::steady_clock::time_point FLastInput;
    QTimer FTimer;
};
