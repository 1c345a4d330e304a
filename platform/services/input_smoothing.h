#pragma once
// Smooth virtual axes from digital controls, as an engine's input manager does: held keys pull an
// axis towards their direction at `sensitivity` units per second, released keys let it fall back
// to 0 at `gravity` units per second, and pressing the opposite way snaps it through 0 at once.
// An analog control (a stick) outside the dead zone sets the axis directly. Headless: the window
// feeds it and writes the result into the input service before each frame.

namespace platform {

struct AxisSmoothing {
    float sensitivity = 3;   // units per second towards a held direction
    float gravity = 3;       // units per second back to 0 when nothing is held
    float dead_zone = 0.2f;  // analog values of smaller size count as 0
    bool snap = true;        // the opposite direction starts from 0
};

class SmoothAxis {
  public:
    explicit SmoothAxis(AxisSmoothing s = {}) : s_(s) {}

    // Advances by `dt` seconds: `digital` is -1, 0 or +1 from the keys held, `analog` a stick's
    // value in -1..1 (0 without one). Returns the new value, in -1..1.
    float Update(float digital, float analog, float dt);
    float value() const { return value_; }
    void Reset() { value_ = 0; }

  private:
    AxisSmoothing s_;
    float value_ = 0;
};

}  // namespace platform
