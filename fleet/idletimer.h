#pragma once

#include <QObject>
#include <QTimer>

// Ticks at a fixed interval while the application is idle: every keyboard or
// mouse event anywhere in the application starts the full interval again.
class TIdleTimer : public QObject {
    Q_OBJECT

public:
    TIdleTimer(int intervalMs, QObject *parent);

signals:
    void timeout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer FTimer;
};
