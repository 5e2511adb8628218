#include "steering.h"

TSteering::TSteering(TSteerTarget *target)
    : FTarget(target) {}

void TSteering::Press(const THeldInput &input, TMotionCode code,
                      const std::optional<TSteerSpeed> &speed) {
    Send(FHeld.Press(input, code, speed));
}

void TSteering::Release(const THeldInput &input) {
    // A release whose press was already answered by a forced stop sends nothing.
    Send(FHeld.Release(input));
}

void TSteering::Release(const std::vector<THeldInput> &inputs) {
    for (const TSteerCommand &command : FHeld.Release(inputs))
        Send(command);
}

void TSteering::ReleaseAll() {
    for (const TSteerCommand &stop : FHeld.ReleaseAll())
        Send(stop);
}

void TSteering::SetTarget(TSteerTarget *target) {
    if (target == FTarget)
        return;
    ReleaseAll();
    FTarget = target;
}

void TSteering::ReleaseWindowInputs() {
    for (const TSteerCommand &command : FHeld.ReleaseAllExcept(THeldInput::Remote))
        Send(command);
}

TSteerTarget *TSteering::Target() const {
    return FTarget;
}

bool TSteering::IsHeld(const THeldInput &input) const {
    return FHeld.IsHeld(input);
}

void TSteering::Send(const std::optional<TSteerCommand> &command) {
    if (command && FTarget)
        FTarget->Steer(*command);
}
