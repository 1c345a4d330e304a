#pragma once
// The orbit camera: stays behind, above and beside a target, turned towards a point above it,
// and approaches those goals smoothly every frame. The player moves distance, height and the two
// pans through input bindings, each kept inside its limits. One per scene: the static operations
// act on a single shared instance, so any code can refocus the camera without a reference.

#include <span>
#include <string>
#include <vector>

#include "camera/camera_bumper.h"
#include "camera/camera_control.h"
#include "camera/limited_values.h"
#include "platform/core/object.h"
#include "platform/render/render.h"

namespace game {

// How the camera approaches its goal position or rotation.
enum class MovementType { Instant = 0, LinearInterpolation = 1, SphericalLinearInterpolation = 2 };

inline constexpr platform::EnumName<MovementType> kMovementTypeNames[] = {
    {MovementType::Instant, "Instant"},
    {MovementType::LinearInterpolation, "LinearInterpolation"},
    {MovementType::SphericalLinearInterpolation, "SphericalLinearInterpolation"},
};
inline std::span<const platform::EnumName<MovementType>> enum_names(MovementType) {
    return kMovementTypeNames;
}

// Base of the showcase models' own components. The camera reads the model's height from the
// renderer on its direct child "JNT_Root".
class PropsObject : public platform::Component {
  public:
    // Looked up on the first request and kept from then on (none without such a child).
    platform::Renderer* renderer();

  private:
    bool looked_up_ = false;
    platform::Ref<platform::Renderer> renderer_;
};

class SmoothCameraAdvanced : public platform::Component {
  public:
    platform::Ref<platform::GameObject> target;  // followed and looked at
    CameraBumper bumper;
    std::vector<CameraControl> controls;  // applied every frame, in order
    platform::Vector3 lookAtOffset;       // the look-at point, in the target's frame
    MovementType rotationType = MovementType::SphericalLinearInterpolation;
    MovementType translationType = MovementType::SphericalLinearInterpolation;
    LimitedFloat distance{3, 1, 10};
    LimitedFloat height{1, 1, 5};
    LimitedFloat panX{0, -1, 1};
    LimitedFloat panY{0, 0, 2};
    float damping = 5;
    float rotationDamping = 10;

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("bumper", bumper);
        v("controls", controls);
        v("lookAtOffset", lookAtOffset);
        v("rotationType", rotationType);
        v("translationType", translationType);
        v("distance", distance);
        v("height", height);
        v("panX", panX);
        v("panY", panY);
        v("damping", damping);
        v("rotationDamping", rotationDamping);
    }

    // The bindings an author gets on adding the component: the wheel moves distance, height and
    // the look-at height together; the arrow keys pan sideways.
    static std::vector<CameraControl> DefaultControls();
    // Back to the author's defaults: the default bindings.
    void Reset() { controls = DefaultControls(); }

    // --- The shared instance ---------------------------------------------------------------
    // Found (a live one, else the first active one in the scene) or added to the main camera;
    // null when the scene has neither.
    static SmoothCameraAdvanced* Instance();
    // The shared camera's own object; on first read it joins the bumper's ignore list.
    static platform::GameObject* CameraTransform();
    static platform::GameObject* Target();
    // Takes the previous target off the bumper's ignore list and puts the new one on.
    static void set_Target(platform::GameObject* t);
    static CameraBumper* Bumper();
    static std::vector<CameraControl>* Controls();
    static platform::Vector3 LookAtOffset();
    static void set_LookAtOffset(platform::Vector3 v);
    static LimitedFloat Distance();
    static void set_Distance(const LimitedFloat& v);
    static LimitedFloat Height();
    static void set_Height(const LimitedFloat& v);
    static LimitedFloat PanX();
    static void set_PanX(const LimitedFloat& v);
    static LimitedFloat PanY();
    static void set_PanY(const LimitedFloat& v);
    static float Damping();
    static void set_Damping(float v);
    static float RotationDamping();
    static void set_RotationDamping(float v);
    static MovementType TranslationType();
    static void set_TranslationType(MovementType v);
    static MovementType RotationType();
    static void set_RotationType(MovementType v);
    // (current panX, current panY, 0).
    static platform::Vector3 RuntimeOffset();

    // Makes `argTarget` the target, parents the camera to it and frames its model.
    static void FocusOn(platform::GameObject* argTarget);
    // Looks at the top of the target's model again and centres the sideways pan.
    static void ResetPosition();

    // --- Every frame -----------------------------------------------------------------------
    void UpdateControls();
    void UpdateCameraPosition();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    static SmoothCameraAdvanced* live_instance();

    platform::Ref<platform::GameObject> ourCameraTransform;
};

}  // namespace game
