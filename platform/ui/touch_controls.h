#pragma once
// On-screen controls: a UI object that turns fingers (and the mouse) into input axes, the same
// axes the keyboard feeds. Each control takes a pointer that goes down inside its rectangle and
// follows it until it goes up, so several fingers work at once (a held pedal and a steering
// drag). While it holds no pointer a control writes 0 once, on release, and then leaves its
// axes to the keyboard.
//
//   Pedal     every axis in `axes` reads `value` while held (accelerator, brake, throttle).
//   Wheel     turned by dragging round its centre: every axis reads the turn over `range`
//             degrees, -1 (left) to 1 (right); it springs back on release.
//   Joystick  the pointer's offset from the rectangle's centre over `range` canvas units:
//             axes[0] right, axes[1] up (a one-axis control uses only axes[0]).
//   Pad       the pointer's movement this frame times `sensitivity`, per canvas unit: axes[0]
//             right, axes[1] up (the look axes the camera reads).
//
// Controls read pointers in Update, so a vehicle's next physics step sees the value.

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

enum class TouchControlKind { Pedal, Wheel, Joystick, Pad };
inline constexpr EnumName<TouchControlKind> kTouchControlKindNames[] = {
    {TouchControlKind::Pedal, "Pedal"},
    {TouchControlKind::Wheel, "Wheel"},
    {TouchControlKind::Joystick, "Joystick"},
    {TouchControlKind::Pad, "Pad"}};
inline std::span<const EnumName<TouchControlKind>> enum_names(TouchControlKind) {
    return kTouchControlKindNames;
}

class TouchControl final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    TouchControlKind kind = TouchControlKind::Pedal;
    std::vector<std::string> axes;
    float value = 1;           // a pedal's value while held
    float range = 90;          // a wheel's degrees for a full turn; a joystick's canvas units
    float sensitivity = 0.1f;  // a pad's axis per canvas unit moved

    template <class V>
    void fields(V& v) {
        v("kind", kind);
        v("axes", axes);
        v("value", value);
        v("range", range);
        v("sensitivity", sensitivity);
    }
    void CheckLoaded(std::vector<std::string>& problems) const override;

    // --- State, for drawing and tests. ------------------------------------------------------
    bool held() const { return pointer_ >= 0; }
    // Pedal: 0 or value; wheel: -1..1; joystick and pad: the x axis.
    float x() const { return x_; }
    float y() const { return y_; }
    // The wheel's drawn turn in degrees (clockwise).
    float angle() const { return angle_; }

    void Update() override;
    void OnDisable() override;

  private:
    void write(float x, float y);
    int pointer_ = -1;
    Vector2 last_;           // the pointer's last position (pad), screen pixels
    float press_angle_ = 0;  // wheel: pointer angle when it went down, less the turn then
    float x_ = 0, y_ = 0, angle_ = 0;
};

}  // namespace platform
