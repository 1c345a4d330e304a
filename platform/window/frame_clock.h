#pragma once
// The window's frame time: measured wall time between frames, clamped so that a stall, a dragged
// window or a debugger stop never makes the game jump, and never zero.

#include <algorithm>
#include <cmath>

namespace platform::window {

class FrameClock {
  public:
    explicit FrameClock(double max_dt = 0.1, double min_dt = 1e-4)
        : max_dt_(std::isfinite(max_dt) && max_dt > min_dt ? max_dt : 0.1), min_dt_(min_dt) {}

    // The dt of the frame that starts at `now` (seconds, any monotonic origin). The first call
    // returns `first_dt`.
    double Tick(double now, double first_dt = 1.0 / 60.0) {
        double dt = started_ ? now - last_ : first_dt;
        started_ = true;
        last_ = now;
        if (!std::isfinite(dt)) dt = first_dt;
        return std::clamp(dt, min_dt_, max_dt_);
    }

  private:
    double max_dt_, min_dt_;
    double last_ = 0;
    bool started_ = false;
};

}  // namespace platform::window
