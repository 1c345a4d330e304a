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
// A wheel or a joystick with a `keyAxis` (a steering wheel, a handlebar) is the one steering
// input, whatever device turns it: a drag sets it (the wheel from the pointer's angle round its
// centre, the handlebar from the pointer's offset), the controller's stick on that axis sets it
// directly past the dead zone, and the keys bound to that axis turn it towards full lock at the
// setting input.wheel_rate a second; with none of them it comes back to the middle at
// input.wheel_return a second. Its value is written to axes[0] every frame it is off the middle.
//
// Controls read pointers in Update, so a vehicle's next physics step sees the value, and claim
// the pointers they take, so that their drags do not also turn the view.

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
    std::string keyAxis;       // a wheel's or joystick's: the bound axis whose keys turn it

    template <class V>
    void fields(V& v) {
        v("kind", kind);
        v("axes", axes);
        v("value", value);
        v("range", range);
        v("sensitivity", sensitivity);
        v("keyAxis", keyAxis);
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
    // A steering control's value when no pointer holds it: the stick's, or the keys', or back
    // to the middle.
    void steer_without_pointer();
    bool steers() const;
    int pointer_ = -1;
    Vector2 last_;           // the pointer's last position (pad), screen pixels
    float press_angle_ = 0;  // wheel: pointer angle when it went down, less the turn then
    float x_ = 0, y_ = 0, angle_ = 0;
    float rate_ = -1, return_rate_ = -1;  // from the settings, read on first use
    bool wrote_ = false;                  // the last write was off the middle
};

}  // namespace platform
