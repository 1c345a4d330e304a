/*
 * Turns an axis, a key or both into one signed amount for the current frame. The constructors
 * leave what they are not given at the class defaults, so a key-only binding has no axis. Value
 * tries the axis first and falls back on IsPressed.
 */
#include "camera/camera_control.h"

#include "platform/core/engine.h"

namespace game {

CameraControl::CameraControl(TargetEnum argTarget, platform::KeyCode argKeyCode, float argStepSize)
    : target(argTarget), stepSize(argStepSize), keyCode(argKeyCode) {}

CameraControl::CameraControl(TargetEnum argTarget, MouseCodeEnum argMouseCode, float argStepSize)
    : target(argTarget), stepSize(argStepSize), mouseCode(argMouseCode) {}

CameraControl::CameraControl(TargetEnum argTarget, platform::KeyCode argKeyCode,
                             MouseCodeEnum argMouseCode, float argStepSize)
    : target(argTarget), stepSize(argStepSize), mouseCode(argMouseCode), keyCode(argKeyCode) {}

bool CameraControl::IsPressed() const {
    return keyCode != platform::KeyCode::None && platform::engine().input().GetKey(keyCode);
}

float CameraControl::Value() const {
    platform::Engine& e = platform::engine();
    const float frame_time = e.deltaTime();
    const platform::Input& input = e.input();
    bool axis_bound = true;
    float step = 0.0f;
    switch (mouseCode) {
        case MouseCodeEnum::ScrollWheel:
            step = -(input.GetAxis("Mouse ScrollWheel") * stepSize);
            break;
        case MouseCodeEnum::X:
            step = input.GetAxis("Mouse X") * stepSize;
            break;
        case MouseCodeEnum::Y:
            step = input.GetAxis("Mouse Y") * stepSize;
            break;
        default:
            axis_bound = false;
            break;
    }
    if (axis_bound) {
        // A wheel reading of 0.1 with stepSize 2 and a frame time of 0.02 gives -0.2 * 100 * 0.02
        // = -0.4.
        step = step * 100.0f * frame_time;
        if (step != 0.0f) return step;
    }
    // A key has no direction of its own, so the sign comes from stepSize: opposite keys need two
    // bindings with opposite steps.
    return IsPressed() ? stepSize * frame_time : 0.0f;
}

}  // namespace game
