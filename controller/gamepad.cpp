#include "gamepad.h"

#include <QThread>

#include <utility>

TGamepad::TGamepad(TDeviceCheck deviceCheck, const QStringList &folders, QObject *parent)
    : QObject(parent)
    , FReports(TMailboxKind::LatestOnly, QThread::currentThread(),
               [this](TStickReport &&report) { Take(std::move(report)); })
    , FReader(std::move(deviceCheck), folders,
              [this](TStickReport report) { FReports.Post(std::move(report)); }) {}

TGamepad::~TGamepad() = default;

void TGamepad::Start() {
    if (FLooking)
        return;
    FLooking = true;
    FReader.Order(true, ++FGeneration);
}

void TGamepad::Stop() {
    FLooking = false;
    FReader.Order(false, ++FGeneration);
    if (FState.Connected) {
        FState = {};
        emit StateRead(FState);
    }
}

bool TGamepad::IsStarted() const {
    return FStarted;
}

QString TGamepad::Error() const {
    return FError;
}

const TControllerState &TGamepad::State() const {
    return FState;
}

void TGamepad::Take(TStickReport &&report) {
    // A reading taken before the last Stop or Start is no longer the controller's.
    if (!FLooking || report.Generation != FGeneration)
        return;
    FStarted = report.Started;
    FError = std::move(report.Error);
    if (report.State != FState) {
        FState = std::move(report.State);
        emit StateRead(FState);
    }
}
