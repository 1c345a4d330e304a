#pragma once
// One player input bound to one quantity of the orbit camera, turned into a signed step for the
// current frame. A plain record: the orbit camera keeps a list of them in scene data.

#include <span>

#include "platform/core/fields.h"
#include "platform/services/input.h"

namespace game {

// Which camera quantity a binding adjusts.
enum class TargetEnum { Height = 0, Distance = 1, PanX = 2, PanY = 3, Pivot = 4 };
// Which virtual axis a binding reads.
enum class MouseCodeEnum { None = 0, ScrollWheel = 1, X = 2, Y = 3 };

inline constexpr platform::EnumName<TargetEnum> kTargetEnumNames[] = {
    {TargetEnum::Height, "Height"}, {TargetEnum::Distance, "Distance"}, {TargetEnum::PanX, "PanX"},
    {TargetEnum::PanY, "PanY"},     {TargetEnum::Pivot, "Pivot"},
};
inline std::span<const platform::EnumName<TargetEnum>> enum_names(TargetEnum) {
    return kTargetEnumNames;
}
inline constexpr platform::EnumName<MouseCodeEnum> kMouseCodeEnumNames[] = {
    {MouseCodeEnum::None, "None"},
    {MouseCodeEnum::ScrollWheel, "ScrollWheel"},
    {MouseCodeEnum::X, "X"},
    {MouseCodeEnum::Y, "Y"},
};
inline std::span<const platform::EnumName<MouseCodeEnum>> enum_names(MouseCodeEnum) {
    return kMouseCodeEnumNames;
}

class CameraControl {
  public:
    CameraControl() = default;
    CameraControl(TargetEnum argTarget, platform::KeyCode argKeyCode, float argStepSize);
    CameraControl(TargetEnum argTarget, MouseCodeEnum argMouseCode, float argStepSize);
    CameraControl(TargetEnum argTarget, platform::KeyCode argKeyCode, MouseCodeEnum argMouseCode,
                  float argStepSize);

    TargetEnum Target() const { return target; }
    void set_Target(TargetEnum v) { target = v; }
    float StepSize() const { return stepSize; }
    void set_StepSize(float v) { stepSize = v; }
    MouseCodeEnum MouseCode() const { return mouseCode; }
    void set_MouseCode(MouseCodeEnum v) { mouseCode = v; }
    platform::KeyCode KeyCode() const { return keyCode; }
    void set_KeyCode(platform::KeyCode v) { keyCode = v; }

    // The rig reports the bound key as held in this frame.
    bool IsPressed() const;
    // This frame's step, read anew from the inputs on every call: the axis reading (negated for
    // the wheel) times stepSize * 100 * frame time, or, while that is exactly 0, stepSize * frame
    // time while the key is held.
    float Value() const;

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("stepSize", stepSize);
        v("mouseCode", mouseCode);
        v("keyCode", keyCode);  // by name: "LeftArrow"
    }

  private:
    TargetEnum target = TargetEnum::Distance;
    float stepSize = 1.0f;
    MouseCodeEnum mouseCode = MouseCodeEnum::None;
    platform::KeyCode keyCode = platform::KeyCode::None;
};

}  // namespace game
