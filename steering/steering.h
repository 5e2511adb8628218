#pragma once

#include "heldsteering.h"

// Where held inputs steer: the selected camera.
class TSteerTarget {
public:
    virtual ~TSteerTarget() = default;
    virtual void Steer(const TSteerCommand &command) = 0;
};

// The held inputs of the window and the one target they steer. Every motion
// a target was given ends on that same target with exactly one stop: when
// the last input of its group goes, when everything is let go of, or when
// another target is chosen. An input held across a change of target does
// nothing to the new one until it is let go of and pressed again.
class TSteering {
public:
    explicit TSteering(TSteerTarget *target = nullptr);

    void Press(const THeldInput &input, TMotionCode code,
               const std::optional<TSteerSpeed> &speed = std::nullopt);
    void Release(const THeldInput &input);
    // Together: no group hears of one of them going before the others.
    void Release(const std::vector<THeldInput> &inputs);
    // The stops of what is held, to the current target.
    void ReleaseAll();
    // What the window's own inputs hold, when the window goes out of reach of
    // their releases; the control API's holds go on.
    void ReleaseWindowInputs();
    // ReleaseAll first, so the old target has stopped before the new one is told anything.
    void SetTarget(TSteerTarget *target);
    TSteerTarget *Target() const;
    bool IsHeld(const THeldInput &input) const;

private:
    void Send(const std::optional<TSteerCommand> &command);

    TSteerTarget *FTarget;
    THeldSteering FHeld;
};
