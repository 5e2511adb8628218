#pragma once

#include "camera.h"

#include <QObject>
#include <QString>

#include <chrono>

class QStatusBar;
class TCameraFleet;
class TStation;

// The status bar's line about the cameras: a camera's newest failure, notice
// or stored preset, named when there are several. A keyring notice holds the
// bar a while; a camera's line is over once it answers again, or goes.
class TCameraStatus : public QObject {
    Q_OBJECT

public:
    TCameraStatus(QStatusBar &bar, TCameraFleet &fleet, QObject *parent);

    // timeoutMs 0: kept until another line comes or it is over.
    void Show(const TStation &station, const QString &line, int timeoutMs = 0);
    // The line shown names its camera as the camera bar does now.
    void Rename();

private:
    QString Text(const TStation &station, const QString &line) const;
    void Clear();
    void ClearOf(const TStation *station);
    void LinkChanged(int index);

    QStatusBar &FBar;
    TCameraFleet &FFleet;
    const TStation *FFrom = nullptr;                        // whose line the bar keeps
    QString FLine;                                          // that line, without its camera's name
    TCameraLink::TState FLink = TCameraLink::Untried;       // its camera's link when the line came
    std::chrono::steady_clock::time_point FNoticeHeldUntil; // no camera line replaces it before
};
