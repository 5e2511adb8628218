#pragma once

#include <QObject>

#include <functional>

#include <signal.h>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the thread that made the
// watch, so that a Tellvane ended by its session, a terminal or kill ends as
// a closed one does: every motion stopped, the file stored. A second such
// signal ends the process at once, as if none were caught. One per process.
class TTerminationWatch : public QObject {
    Q_OBJECT

public:
    explicit TTerminationWatch(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TTerminationWatch() override; // the signals' earlier handling comes back
    TTerminationWatch(const TTerminationWatch &) = delete;
    TTerminationWatch &operator=(const TTerminationWatch &) = delete;

private:
    void Signalled();

    const std::function<void()> FOnSignal;
    int FPipe[2] = {-1, -1}; // written by the handler, read here
    QSocketNotifier *FNotifier = nullptr;
    struct sigaction FEarlier[3] = {};
};
