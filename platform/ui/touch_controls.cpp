/*
 * Turns one pointer, or a controller stick and keys, into axis values once per Update. Update
 * takes or follows a pointer, works out x and y from its position by kind, and hands them to
 * write, the one place that sets axes. pointer_ holds the ownership from frame to frame, while
 * wrote_ remembers that the axes were left off zero, so a last zero still goes out. OnDisable also
 * serves as the ordinary release for controls that do not steer.
 */
#include "platform/ui/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/services/input.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"

namespace platform {

PATROL_COMPONENT(TouchControl, t) {}

void TouchControl::CheckLoaded(std::vector<std::string>& problems) const {
    if (axes.empty()) problems.push_back("field axes: names no axis");
    // Update divides by range for the wheel and the joystick, so zero must not get through.
    // Negating the whole test also catches NaN.
    if (!(std::isfinite(range) && range > 0)) problems.push_back("field range: must be above 0");
    if (!std::isfinite(value)) problems.push_back("field value: not a finite number");
    if (!std::isfinite(sensitivity)) problems.push_back("field sensitivity: not a finite number");
    if (!keyAxis.empty() && kind != TouchControlKind::Wheel && kind != TouchControlKind::Joystick)
        problems.push_back("field keyAxis: only a wheel or a joystick is turned by keys");
}

namespace {
float degrees_of(Vector2 v) {
    // Clockwise on the screen (y down), 0 pointing right.
    return std::atan2(v.y, v.x) * 180.0f / std::numbers::pi_v<float>;
}
// Angles jump from 180 to -180 at the left of the centre. A drag from 170 to -170 differs by -340,
// which becomes the 20 degrees really turned.
float wrap180(float a) {
    while (a > 180)
        a -= 360;
    while (a < -180)
        a += 360;
    return a;
}
}  // namespace

void TouchControl::write(float x, float y) {
    x_ = x, y_ = y;
    wrote_ = x != 0 || y != 0;
    Input& in = engine().input();
    switch (kind) {
        case TouchControlKind::Pedal:
        case TouchControlKind::Wheel:
            for (const std::string& a : axes)
                in.SetAxis(a, x, InputDevice::Pointer);
            break;
        case TouchControlKind::Joystick:
        case TouchControlKind::Pad:
            if (!axes.empty()) in.SetAxis(axes[0], x, InputDevice::Pointer);
            if (axes.size() > 1) in.SetAxis(axes[1], y, InputDevice::Pointer);
            break;
    }
}

bool TouchControl::steers() const {
    return !keyAxis.empty() &&
           (kind == TouchControlKind::Wheel || kind == TouchControlKind::Joystick);
}

void TouchControl::steer_without_pointer() {
    Engine& e = engine();
    // A negative rate_ means the settings are still unread. Both fallbacks are positive and so is
    // whatever positive() returns, so the settings are read once per control and later changes to
    // them are not picked up.
    if (rate_ < 0) {
        auto positive = [&](const char* key, double fallback) {
            const double v = e.settings().GetDouble(key, fallback);
            return static_cast<float>(std::isfinite(v) && v > 0 ? v : fallback);
        };
        rate_ = positive("input.wheel_rate", 2);
        return_rate_ = positive("input.wheel_return", 3);
    }
    const Input& in = e.input();
    const float dt = std::max(0.0f, e.unscaledDeltaTime());
    float x = x_;
    // The order sets the priority: the stick wins over the keys, and the return to the middle runs
    // only when both are idle.
    if (const float stick = in.GamepadValue(keyAxis); stick != 0) {
        x = stick;
    } else if (const int dir = in.KeyDirection(keyAxis); dir != 0) {
        // At rate 2 and a 0.1 s frame, x goes from 0 to 0.2, so full lock takes half a second.
        x = mathf::MoveTowards(x, static_cast<float>(dir), rate_ * dt);
    } else {
        x = mathf::MoveTowards(x, 0, return_rate_ * dt);
    }
    // Keeping angle_ in step with x lets a later drag start from the present turn.
    if (kind == TouchControlKind::Wheel) angle_ = x * range;
    // On the frame x reaches 0, wrote_ is still true from the frame before, so the zero is written
    // once and then the axes are left alone.
    if (x != 0 || wrote_) write(x, 0);
}

void TouchControl::Update() {
    Engine& e = engine();
    const Gui& gui = e.gui();
    float scale = 1;  // screen pixels per canvas unit
    std::optional<Rect> rect =
        ScreenRect(gameObject(), gui.screen_width(), gui.screen_height(), &scale);
    if (!rect) return;
    const Input::Pointer* mine = nullptr;
    for (const Input::Pointer& p : e.input().pointers()) {
        // Once pointer_ is set, the second branch is closed to the remaining pointers, so the
        // first press inside wins.
        if (pointer_ >= 0 && p.id == pointer_)
            mine = &p;
        else if (pointer_ < 0 && p.went_down && rect->Contains(p.press_position)) {
            pointer_ = p.id;
            mine = &p;
            last_ = p.position;
            // Subtracting the present turn avoids a jump on taking hold: pressed at 30 degrees
            // with the wheel at 20, this stores 10, and the first reading gives 20 again.
            press_angle_ = degrees_of(p.position - rect->center()) - angle_;
            e.input().Claim(p.id);
        }
    }
    if (!mine) {
        if (pointer_ >= 0) OnDisable();  // the pointer is gone without an up (a cleared input)
        if (steers()) steer_without_pointer();
        return;
    }
    Vector2 c = rect->center();
    switch (kind) {
        case TouchControlKind::Pedal:
            write(value, 0);
            break;
        case TouchControlKind::Wheel: {
            angle_ =
                mathf::Clamp(wrap180(degrees_of(mine->position - c) - press_angle_), -range, range);
            write(angle_ / range, 0);
            break;
        }
        case TouchControlKind::Joystick: {
            // range is in canvas units and the offset in pixels, hence the scale: 90 pixels at
            // range 90 and scale 2 give 0.5.
            Vector2 d = (mine->position - c) / (range * scale);
            write(mathf::Clamp(d.x, -1, 1), mathf::Clamp(-d.y, -1, 1));
            break;
        }
        case TouchControlKind::Pad: {
            // A move of 20 pixels at scale 2 and sensitivity 0.1 gives 1. The result is not
            // clamped, and y is negated below because the screen's y points down.
            Vector2 d = (mine->position - last_) * (sensitivity / scale);
            last_ = mine->position;
            write(d.x, -d.y);
            break;
        }
    }
    if (!mine->held) {
        // It went up this frame. A steering control comes back to the middle at its rate.
        if (steers())
            pointer_ = -1;
        else
            OnDisable();
    }
}

void TouchControl::OnDisable() {
    // Read before the resets below, which would hide that a pointer was held. A control that was
    // idle writes nothing, so disabling it does not disturb an axis another device is driving.
    bool was_on = pointer_ >= 0 || wrote_;
    pointer_ = -1;
    angle_ = 0;
    if (was_on) write(0, 0);
}

}  // namespace platform
