#pragma once

#include "ptzcommand.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace camsim {

// The focus position (0..1000) that shows the scene sharpest at a zoom: it
// rises with the zoom, so zooming in leaves the view wanting a focus in.
constexpr double bestFocus(double zoom) {
    return 100.0 + 800.0 * (zoom - 1.0) / 19.0;
}

struct PtzPosition {
    double pan = 0.0;              // degrees, negative to the left
    double tilt = 0.0;             // degrees, negative below the horizon
    double zoom = 1.0;             // magnification
    double focus = bestFocus(1.0); // 0..1000
};

// The camera head: every axis moves at a constant rate from the moment of a
// command until a stop or its limit, so the position at any instant follows
// from the last command and the clock alone (nothing needs ticking).
class MotionModel {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr double PanMin = -170.0;
    static constexpr double PanMax = 170.0;
    static constexpr double TiltMin = -30.0;
    static constexpr double TiltMax = 90.0;
    static constexpr double ZoomMin = 1.0;
    static constexpr double ZoomMax = 20.0;
    static constexpr double FocusMin = 0.0;
    static constexpr double FocusMax = 1000.0;
    // A recalled preset or home is reached in this time, all axes together.
    static constexpr std::chrono::milliseconds RecallTime{500};

    // Presets 0-5 as a new simulator has them: views of its panorama, in
    // focus, so that preset buttons move the camera from the first run on.
    static constexpr std::array<PtzPosition, 6> StartPresets{{
        {0.5, 4.0, 2.2, bestFocus(2.2)},    // the church
        {-54.0, 6.0, 1.6, bestFocus(1.6)},  // the wind turbines
        {-125.0, 4.0, 2.2, bestFocus(2.2)}, // the lighthouse
        {110.0, 0.0, 2.0, bestFocus(2.0)},  // the village
        {150.0, 3.0, 2.6, bestFocus(2.6)},  // the castle
        {-22.0, 11.0, 5.0, bestFocus(5.0)}, // the balloon
    }};

    static double panRate(int speed);  // degrees per second, speed 1..24
    static double tiltRate(int speed); // degrees per second, speed 1..20
    // Natural logarithm of the zoom factor per second, speed 0..7: zoom moves
    // by equal ratios, as it looks to the eye.
    static double zoomRate(int speed);
    static double focusRate(int speed); // focus units per second, speed 0..7

    explicit MotionModel(Clock clock = steadyClock());

    void apply(const PtzCommand &command);
    PtzPosition position() const;
    bool isMoving() const;

    static Clock steadyClock();

private:
    using Time = std::chrono::milliseconds;

    // One axis: held, running at a rate, or gliding to a target by a deadline.
    class Axis {
    public:
        Axis(double low, double high, double start);
        double valueAt(Time now) const;
        bool movingAt(Time now) const;
        void hold(Time now);
        void run(Time now, double rate);
        void glide(Time now, double target, Time duration);

    private:
        enum class Kind { Held, Running, Gliding };
        double m_low;
        double m_high;
        Kind m_kind = Kind::Held;
        double m_origin;
        Time m_since{0};
        double m_rate = 0.0;
        double m_target = 0.0;
        Time m_duration{0};
    };

    void panTilt(Time now, int panDirection, int tiltDirection, const PtzCommand &command);
    void glideTo(Time now, const PtzPosition &target);

    Clock m_clock;
    Axis m_pan;
    Axis m_tilt;
    Axis m_zoom; // logarithm of the zoom factor
    Axis m_focus;
    std::array<std::optional<PtzPosition>, 255> m_presets;
};

} // namespace camsim
