#include "camera/smooth_camera_advanced.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/world/camera.h"

using game::PropsObject;
using game::SmoothCameraAdvanced;

PATROL_COMPONENT(PropsObject, t) {}
PATROL_COMPONENT(SmoothCameraAdvanced, t) {
    t.handler("Reset", &SmoothCameraAdvanced::Reset);
}

namespace game {

namespace {
// The shared instance of one engine, as a handle: a camera destroyed with its scene reads as
// absent. Each engine has its own, kept as long as the engine: a handle of one engine names
// nothing in another (it might name another camera in the same slot there).
struct SharedInstance {
    platform::Ref<SmoothCameraAdvanced> camera;
};
platform::Ref<SmoothCameraAdvanced>& shared_instance() {
    static std::vector<std::pair<const platform::Engine*, std::weak_ptr<SharedInstance>>> slots;
    platform::Engine& e = platform::engine();
    // An engine's slot goes with the engine, before another can be made at its address.
    std::erase_if(slots, [](const auto& s) { return s.second.expired(); });
    for (auto& [owner, slot] : slots)
        if (owner == &e) return slot.lock()->camera;
    auto made = std::make_shared<SharedInstance>();
    e.keep(made);
    slots.emplace_back(&e, made);
    return made->camera;
}

// The blend of one frame: frame time x damping. Scene data may hold an infinite damping (a float
// field read from 1e39): at time scale 0 the product is 0 x inf, a NaN, which would stick in the
// camera's pose for good; nothing moves in a frame of no time, so it counts as 0.
float blend(float frame_time, float damping) {
    const float t = frame_time * damping;
    return std::isnan(t) ? 0.0f : t;
}

bool finite(platform::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(platform::Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The model height the camera frames: the y extent of the target's model renderer, if any.
bool model_height(platform::GameObject* target, float& h) {
    // h is written only on success, so callers must test the result before using it.
    if (!target) return false;
    PropsObject* props = target->GetComponent<PropsObject>();
    platform::Renderer* r = props ? props->renderer() : nullptr;
    if (!r) return false;
    h = r->bounds().size().y;
    return true;
}
}  // namespace

// --- PropsObject -----------------------------------------------------------------------------

platform::Renderer* PropsObject::renderer() {
    // The search runs once, and a failed search is remembered too: a child added after the first
    // call is not picked up. The first child with the matching name ends the loop even if it
    // carries no renderer.
    if (!looked_up_) {
        looked_up_ = true;
        for (platform::Transform* child : transform().children()) {
            if (child->gameObject().name() != "JNT_Root") continue;
            renderer_ = child->gameObject().GetComponent<platform::Renderer>();
            break;
        }
    }
    return renderer_.get();
}

// --- Shared instance -------------------------------------------------------------------------

SmoothCameraAdvanced* SmoothCameraAdvanced::live_instance() {
    return shared_instance().get();
}

SmoothCameraAdvanced* SmoothCameraAdvanced::Instance() {
    if (SmoothCameraAdvanced* s = live_instance()) return s;
    platform::Engine& e = platform::engine();
    SmoothCameraAdvanced* found = e.FindObjectOfType<SmoothCameraAdvanced>();
    if (!found) {
        if (platform::Camera* main = platform::Camera::main())
            found = main->gameObject().AddComponent<SmoothCameraAdvanced>();
    }
    shared_instance() = found;
    return found;
}

void SmoothCameraAdvanced::OnDestroy() {
    if (live_instance() == this) shared_instance().reset();
}

platform::GameObject* SmoothCameraAdvanced::CameraTransform() {
    SmoothCameraAdvanced* s = Instance();
    if (!s) return nullptr;
    if (platform::GameObject* cam = s->ourCameraTransform.get()) return cam;
    s->ourCameraTransform = &s->gameObject();
    // The camera joins the bumper's ignore list in the same step that fills the handle. Later
    // calls return early above and do not add it again.
    s->bumper.Ignores().push_back(s->ourCameraTransform);
    return &s->gameObject();
}

platform::GameObject* SmoothCameraAdvanced::Target() {
    SmoothCameraAdvanced* s = Instance();
    return s ? s->target.get() : nullptr;
}

void SmoothCameraAdvanced::set_Target(platform::GameObject* t) {
    SmoothCameraAdvanced* s = Instance();
    if (!s) return;
    auto& ignores = s->bumper.Ignores();
    // The old target must leave the ignore list before the new one enters, or it would go on being
    // overlooked as an obstacle. This also keeps a target that is set twice, as Awake does through
    // FocusOn, from being listed twice.
    const platform::Ref<platform::GameObject> previous = s->target;
    if (previous.id()) {
        auto it = std::find(ignores.begin(), ignores.end(), previous);
        if (it != ignores.end()) ignores.erase(it);
    }
    s->target = t;
    ignores.push_back(s->target);
}

CameraBumper* SmoothCameraAdvanced::Bumper() {
    SmoothCameraAdvanced* s = Instance();
    return s ? &s->bumper : nullptr;
}

std::vector<CameraControl>* SmoothCameraAdvanced::Controls() {
    SmoothCameraAdvanced* s = Instance();
    return s ? &s->controls : nullptr;
}

// Each getter returns a copy, or a default-constructed value when there is no instance, and each
// setter then does nothing. Changing the copy does not affect the camera; it has to be assigned
// back.
#define PATROL_SHARED_PROPERTY(Type, Name, field)               \
    Type SmoothCameraAdvanced::Name() {                         \
        SmoothCameraAdvanced* s = Instance();                   \
        return s ? s->field : Type{};                           \
    }                                                           \
    void SmoothCameraAdvanced::set_##Name(const Type& v) {      \
        if (SmoothCameraAdvanced* s = Instance()) s->field = v; \
    }
// These setters replace the whole record, limits included, and do not clamp against the old
// limits.
PATROL_SHARED_PROPERTY(LimitedFloat, Distance, distance)
PATROL_SHARED_PROPERTY(LimitedFloat, Height, height)
PATROL_SHARED_PROPERTY(LimitedFloat, PanX, panX)
PATROL_SHARED_PROPERTY(LimitedFloat, PanY, panY)
#undef PATROL_SHARED_PROPERTY

#define PATROL_SHARED_VALUE(Type, Name, field)                  \
    Type SmoothCameraAdvanced::Name() {                         \
        SmoothCameraAdvanced* s = Instance();                   \
        return s ? s->field : Type{};                           \
    }                                                           \
    void SmoothCameraAdvanced::set_##Name(Type v) {             \
        if (SmoothCameraAdvanced* s = Instance()) s->field = v; \
    }
PATROL_SHARED_VALUE(platform::Vector3, LookAtOffset, lookAtOffset)
PATROL_SHARED_VALUE(float, Damping, damping)
PATROL_SHARED_VALUE(float, RotationDamping, rotationDamping)
PATROL_SHARED_VALUE(MovementType, TranslationType, translationType)
PATROL_SHARED_VALUE(MovementType, RotationType, rotationType)
#undef PATROL_SHARED_VALUE

platform::Vector3 SmoothCameraAdvanced::RuntimeOffset() {
    SmoothCameraAdvanced* s = Instance();
    if (!s) return {};
    // panX also enters the camera's goal position, so it slides the camera and the look-at point
    // sideways together. panY moves only the look-at point and so tilts the view.
    return {s->panX.Current(), s->panY.Current(), 0};
}

std::vector<CameraControl> SmoothCameraAdvanced::DefaultControls() {
    // The first three share the wheel, so one turn changes distance, height and vertical pan
    // together in the ratio 4:2:1. For a reading of 0.1 at a frame time of 0.02 they change by
    // -0.4, -0.2 and -0.1, before clamping.
    return {
        {TargetEnum::Distance, MouseCodeEnum::ScrollWheel, 2.0f},
        {TargetEnum::Height, MouseCodeEnum::ScrollWheel, 1.0f},
        {TargetEnum::PanY, MouseCodeEnum::ScrollWheel, 0.5f},
        {TargetEnum::PanX, platform::KeyCode::LeftArrow, -1.0f},
        {TargetEnum::PanX, platform::KeyCode::RightArrow, 1.0f},
    };
}

// --- Focus -----------------------------------------------------------------------------------

void SmoothCameraAdvanced::FocusOn(platform::GameObject* argTarget) {
    SmoothCameraAdvanced* s = Instance();
    if (!s) return;
    set_Target(argTarget);
    // A null target has been stored by now, which stops the camera from being moved; its parent
    // and framing stay as they were.
    if (!argTarget) return;
    if (platform::GameObject* cam = CameraTransform())
        cam->transform().SetParent(&argTarget->transform());
    float h = 0;
    // Without a measurable model the target and parent still change, but the framing values are
    // kept.
    if (!model_height(argTarget, h)) return;
    // A model 1.8 high gives a look-at point 1.8 above the target's origin, a height of 2.3 and a
    // distance of 2.8. The last two are still held within their own limits.
    s->lookAtOffset = {0, h, 0};
    s->height.set_Current(h + 0.5f);
    s->distance.set_Current(h + 1.0f);
    s->panY.set_Current(0);
    s->panX.set_Current(0);
}

void SmoothCameraAdvanced::ResetPosition() {
    SmoothCameraAdvanced* s = Instance();
    if (!s) return;
    float h = 0;
    // Unlike FocusOn, this leaves height, distance and panY alone and restores just the look-at
    // offset and the sideways pan.
    if (!model_height(s->target.get(), h)) return;
    s->lookAtOffset = {0, h, 0};
    s->panX.set_Current(0);
}

// --- Every frame -----------------------------------------------------------------------------

void SmoothCameraAdvanced::Awake() {
    // A target already set at this point has not been through set_Target, so it is focused again
    // to enter the ignore list, become the camera's parent and set the framing.
    if (target) FocusOn(target.get());
}

void SmoothCameraAdvanced::Update() {
    // Controls come first so that this frame's input already counts in the goal.
    UpdateControls();
    UpdateCameraPosition();
}

void SmoothCameraAdvanced::UpdateControls() {
    for (const CameraControl& c : controls) {
        if (c.Value() == 0.0f) continue;
        switch (c.Target()) {
            case TargetEnum::Height:
                // The sum is a clamped copy that keeps its limits: with a maximum of 10, a current
                // value of 9.9 plus 0.4 is stored as 10.
                set_Height(Height() + c.Value());
                break;
            case TargetEnum::Distance:
                set_Distance(Distance() + c.Value());
                break;
            case TargetEnum::PanX:
                set_PanX(PanX() + c.Value());
                break;
            case TargetEnum::PanY:
                set_PanY(PanY() + c.Value());
                break;
            default:
                break;
        }
    }
}

void SmoothCameraAdvanced::UpdateCameraPosition() {
    platform::GameObject* goal_target = target.get();
    if (!goal_target) return;
    platform::GameObject* cam_obj = CameraTransform();
    CameraBumper* shared_bumper = Bumper();
    if (!cam_obj || !shared_bumper) return;
    platform::Transform& tgt = goal_target->transform();
    platform::Transform& cam = cam_obj->transform();

    // Position.
    const platform::Vector3 goal =
        tgt.TransformPoint({PanX().Current(), height.Current(), -distance.Current()});
    // At the goal already: neither position nor rotation moves until the goal does.
    if ((goal - cam.position()).sqrMagnitude() < 9.99999944e-11f) return;
    const float frame_time = engine().deltaTime();
    // A frame time of 0.02 with damping 5 gives 0.1, a tenth of the remaining way, so the camera
    // slows as it nears the goal.
    const float t = blend(frame_time, damping);
    // The blend serves twice: here for the height of a position the bumper substitutes, and below
    // for the camera's own move.
    const platform::Vector3 wanted = shared_bumper->UpdatePosition(*goal_target, cam_obj, goal, t);
    platform::Vector3 moved = cam.position();
    switch (translationType) {
        case MovementType::Instant:
            moved = wanted;
            break;
        case MovementType::LinearInterpolation:
            moved = platform::Vector3::Lerp(cam.position(), wanted, t);
            break;
        case MovementType::SphericalLinearInterpolation:
            moved = platform::Vector3::Slerp(cam.position(), wanted, platform::mathf::Clamp01(t));
            break;
        default:
            break;
    }
    // A goal out of reach of floats (an infinite distance, height or target position) leaves
    // the camera where it is: a pose once NaN or infinite would never come back.
    if (finite(moved)) cam.set_position(moved);

    // Rotation.
    const platform::Vector3 look_at = tgt.TransformPoint(lookAtOffset + RuntimeOffset());
    // Measured from the position just set, so the rotation has to follow the move; otherwise the
    // camera would aim from where it stood before.
    const platform::Vector3 look = look_at - cam.position();
    // Standing on the look-at point there is no direction to face: keep the current rotation
    // rather than snapping to an arbitrary one.
    const platform::Quaternion goal_rotation =
        look.sqrMagnitude() == 0.0f || !finite(look)
            ? cam.rotation()
            : platform::Quaternion::LookRotation(look, tgt.up());
    // A long frame could exceed the full turn: 0.5 times a damping of 3 is 1.5, which is cut to 1
    // and ends exactly at the goal rotation.
    const float r = platform::mathf::Clamp01(blend(frame_time, rotationDamping));
    platform::Quaternion turned = cam.rotation();
    switch (rotationType) {
        case MovementType::Instant:
            turned = goal_rotation;
            break;
        case MovementType::LinearInterpolation:
            turned = platform::Quaternion::Lerp(cam.rotation(), goal_rotation, r);
            break;
        case MovementType::SphericalLinearInterpolation:
            turned = platform::Quaternion::Slerp(cam.rotation(), goal_rotation, r);
            break;
        default:
            break;
    }
    // The look direction was tested above but the target's up vector was not, so the result is
    // checked before it is stored.
    if (finite(turned)) cam.set_rotation(turned);
}

}  // namespace game
