/*
 * Simulates a camera head whose position is never ticked: each of four axes stores its state
 * (held, running or gliding), the time it entered that state and its value then, and valueAt
 * derives the present value from the clock alone. apply reads the clock once and turns each
 * command into hold, run or glide calls on the axes. Zoom is kept as a natural logarithm, so runs
 * and glides change it by equal ratios, and position() converts it back with exp. Presets are 255
 * optional slots, indexed by the command's preset number.
 */
#include "motionmodel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace camsim {

// Linear in speed: speed 10 gives 50 degrees per second, so the full 340-degree pan range takes
// 6.8 s.
double MotionModel::panRate(int speed) {
    return 5.0 * speed;
}

double MotionModel::tiltRate(int speed) {
    return 4.0 * speed;
}

double MotionModel::zoomRate(int speed) {
    // Speed 0 still moves: the whole range takes 12 s at 0 and 1.5 s at 7.
    return 0.25 * (speed + 1);
}

double MotionModel::focusRate(int speed) {
    // Slow enough to find the sharp spot: the range takes 25 s at 0, 3 s at 7.
    return 40.0 * (speed + 1);
}

// Milliseconds since the steady clock's epoch; only differences between readings are used.
MotionModel::Clock MotionModel::steadyClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

MotionModel::MotionModel(Clock clock)
    : m_clock(std::move(clock))
    , m_pan(PanMin, PanMax, PtzPosition{}.pan)
    , m_tilt(TiltMin, TiltMax, PtzPosition{}.tilt)
    , m_zoom(std::log(ZoomMin), std::log(ZoomMax), std::log(PtzPosition{}.zoom))
    , m_focus(FocusMin, FocusMax, PtzPosition{}.focus) {
    // Stamps every axis with the model's own clock, so later elapsed times are measured from the
    // same source.
    const Time now = m_clock();
    m_pan.hold(now);
    m_tilt.hold(now);
    m_zoom.hold(now);
    m_focus.hold(now);
    // Slots 0-5 get the start views; the other 249 stay empty until a PosSet fills them.
    std::copy(StartPresets.begin(), StartPresets.end(), m_presets.begin());
}

void MotionModel::apply(const PtzCommand &command) {
    // One reading for the whole command, so axes that move together start at the same instant.
    const Time now = m_clock();
    switch (command.action) {
    case PtzAction::Up:
        return panTilt(now, 0, 1, command);
    case PtzAction::Down:
        return panTilt(now, 0, -1, command);
    case PtzAction::Left:
        return panTilt(now, -1, 0, command);
    case PtzAction::Right:
        return panTilt(now, 1, 0, command);
    case PtzAction::LeftUp:
        return panTilt(now, -1, 1, command);
    case PtzAction::RightUp:
        return panTilt(now, 1, 1, command);
    case PtzAction::LeftDown:
        return panTilt(now, -1, -1, command);
    case PtzAction::RightDown:
        return panTilt(now, 1, -1, command);
    case PtzAction::PtzStop:
        return panTilt(now, 0, 0, command);
    case PtzAction::ZoomIn:
        return m_zoom.run(now, zoomRate(command.zoomSpeed));
    case PtzAction::ZoomOut:
        return m_zoom.run(now, -zoomRate(command.zoomSpeed));
    case PtzAction::ZoomStop:
        return m_zoom.hold(now);
    case PtzAction::FocusIn:
        return m_focus.run(now, focusRate(command.focusSpeed));
    case PtzAction::FocusOut:
        return m_focus.run(now, -focusRate(command.focusSpeed));
    case PtzAction::FocusStop:
        return m_focus.hold(now);
    case PtzAction::PosSet:
        // Stores the present value, including any motion in progress; at() throws
        // std::out_of_range for a preset of 255 or more.
        m_presets.at(command.preset) = position();
        return;
    case PtzAction::PosCall:
        // An empty slot does nothing, and the axes keep their current motion.
        if (const auto &preset = m_presets.at(command.preset))
            glideTo(now, *preset);
        return;
    case PtzAction::Home:
        // Home turns; zoom and focus stay.
        m_pan.glide(now, 0.0, RecallTime);
        m_tilt.glide(now, 0.0, RecallTime);
        return;
    }
}

PtzPosition MotionModel::position() const {
    const Time now = m_clock();
    return {m_pan.valueAt(now), m_tilt.valueAt(now), std::exp(m_zoom.valueAt(now)),
            m_focus.valueAt(now)};
}

bool MotionModel::isMoving() const {
    const Time now = m_clock();
    return m_pan.movingAt(now) || m_tilt.movingAt(now) || m_zoom.movingAt(now) ||
           m_focus.movingAt(now);
}

// A zero direction holds that axis, so Left also stops any tilt in progress, and PtzStop holds pan
// and tilt while zoom and focus carry on.
void MotionModel::panTilt(Time now, int panDirection, int tiltDirection,
                          const PtzCommand &command) {
    if (panDirection == 0)
        m_pan.hold(now);
    else
        m_pan.run(now, panDirection * panRate(command.panSpeed));
    if (tiltDirection == 0)
        m_tilt.hold(now);
    else
        m_tilt.run(now, tiltDirection * tiltRate(command.tiltSpeed));
}

// All four axes start from their current values and share RecallTime, so they arrive together;
// zoom glides in logarithms.
void MotionModel::glideTo(Time now, const PtzPosition &target) {
    m_pan.glide(now, target.pan, RecallTime);
    m_tilt.glide(now, target.tilt, RecallTime);
    m_zoom.glide(now, std::log(target.zoom), RecallTime);
    m_focus.glide(now, target.focus, RecallTime);
}

MotionModel::Axis::Axis(double low, double high, double start)
    : m_low(low)
    , m_high(high)
    , m_origin(start) {}

double MotionModel::Axis::valueAt(Time now) const {
    // Whole seconds since the axis last changed state, as a double.
    const double elapsed = std::chrono::duration<double>(now - m_since).count();
    switch (m_kind) {
    case Kind::Held:
        break;
    case Kind::Running:
        // The clamp does not change m_origin; a later hold makes the clamped value the new origin.
        // From 10 at 50 degrees per second, 4 s gives 210, reported as 170.
        return std::clamp(m_origin + m_rate * elapsed, m_low, m_high);
    case Kind::Gliding:
        // At or past the deadline the exact target is returned, which also covers a zero duration.
        if (now - m_since >= m_duration)
            return m_target;
        // Linear in time: 250 ms into a 500 ms glide from 0 to 40 gives 20.
        return m_origin +
               (m_target - m_origin) * (std::chrono::duration<double>(now - m_since) / m_duration);
    }
    return m_origin;
}

bool MotionModel::Axis::movingAt(Time now) const {
    switch (m_kind) {
    case Kind::Held:
        break;
    case Kind::Running: {
        const double value = valueAt(now);
        // A running axis counts as moving until its value reaches the limit in the direction of
        // its rate.
        return m_rate > 0 ? value < m_high : value > m_low;
    }
    case Kind::Gliding:
        // A glide to the value the axis already has is not reported as moving.
        return m_origin != m_target && now - m_since < m_duration;
    }
    return false;
}

void MotionModel::Axis::hold(Time now) {
    // Freezing the current value as the new origin lets a later run or glide continue from
    // wherever the axis is, even mid-motion.
    m_origin = valueAt(now);
    m_since = now;
    m_kind = Kind::Held;
}

void MotionModel::Axis::run(Time now, double rate) {
    hold(now);
    m_rate = rate;
    m_kind = Kind::Running;
}

void MotionModel::Axis::glide(Time now, double target, Time duration) {
    hold(now);
    // The target is clamped to the axis range, so a glide never leaves it.
    m_target = std::clamp(target, m_low, m_high);
    m_duration = duration;
    m_kind = Kind::Gliding;
}

} // namespace camsim
