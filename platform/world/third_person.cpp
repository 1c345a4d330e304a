#include "platform/world/third_person.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/input.h"
#include "platform/world/animation.h"

namespace platform {

PATROL_COMPONENT(ThirdPersonController, t) {}

namespace {

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
float positive(float v) {
    return std::isfinite(v) && v > 0 ? v : 0.0f;
}
float yaw_of(const Transform& t) {
    Vector3 f = t.forward();
    return std::atan2(f.x, f.z) * mathf::kRad2Deg;
}
Vector3 ahead(float yaw) {
    const float r = yaw * mathf::kDeg2Rad;
    return {std::sin(r), 0, std::cos(r)};
}
float turn_towards(float from, float to, float most) {
    const float d = mathf::DeltaAngle(from, to);
    return std::fabs(d) <= most ? to : from + std::copysign(most, d);
}

}  // namespace

void ThirdPersonController::CheckLoaded(std::vector<std::string>& problems) const {
    if (!gameObject().GetComponent<CharacterController>())
        problems.push_back("a third-person controller needs a CharacterController on its object");
    if (!(std::isfinite(minPitch) && std::isfinite(maxPitch) && minPitch <= maxPitch))
        problems.push_back("fields minPitch and maxPitch: minPitch must not be above maxPitch");
}

void ThirdPersonController::face_view_behind() {
    view_yaw_ = yaw_of(transform());
    view_pitch_ =
        mathf::Clamp(finite_or(cameraPitch, 15), finite_or(minPitch, -5), finite_or(maxPitch, 50));
}

// Placed by the scene (or a start point) before it starts, so the view is set again then.
void ThirdPersonController::OnEnable() {
    face_view_behind();
}
void ThirdPersonController::Start() {
    face_view_behind();
}

void ThirdPersonController::Update() {
    // The look axes are a frame's movement: read once a frame, whatever the physics steps.
    const Input& in = engine().input();
    const float lx = finite_or(in.GetAxis(lookXAxis), 0), ly = finite_or(in.GetAxis(lookYAxis), 0);
    looked_ = lx != 0 || ly != 0;
    const float k = finite_or(lookSpeed, 0);
    view_yaw_ = std::remainder(view_yaw_ + lx * k, 360.0f);
    view_pitch_ =
        mathf::Clamp(view_pitch_ - ly * k, finite_or(minPitch, -5), finite_or(maxPitch, 50));
}

void ThirdPersonController::FixedUpdate() {
    auto* cc = gameObject().GetComponent<CharacterController>();
    if (!cc || !cc->isActiveAndEnabled()) return;
    const Input& in = engine().input();
    const float dt = engine().deltaTime();
    const float x = mathf::Clamp(finite_or(in.GetAxis(moveXAxis), 0), -1, 1);
    const float y = mathf::Clamp(finite_or(in.GetAxis(moveYAxis), 0), -1, 1);
    const float run = mathf::Clamp01(finite_or(in.GetAxis(runAxis), 0));
    const float top = mathf::Lerp(positive(walkSpeed), positive(runSpeed), run);
    // Keys walk and turn the person; anything else (a stick, the drawn joystick) points where to
    // walk, seen from the view.
    auto from_keys = [&](const std::string& axis, float v) {
        return v == 0 || in.AxisDevice(axis) == InputDevice::Keyboard;
    };
    const bool keys = from_keys(moveXAxis, x) && from_keys(moveYAxis, y);

    Transform& t = transform();
    float yaw = yaw_of(t);
    Vector3 velocity;
    if (keys) {
        const float turn = x * finite_or(turnSpeed, 0) * dt;
        yaw += turn;
        view_yaw_ += turn;  // the view turns with the person
        velocity = ahead(yaw) * (y * top);
        // Walking by keys, the view swings back behind, unless the player is looking round.
        if (y != 0 && !looked_) view_yaw_ = turn_towards(view_yaw_, yaw, positive(viewFollow) * dt);
    } else {
        const float push = std::min(1.0f, std::sqrt(x * x + y * y));
        if (push > 1e-3f) {
            const Vector3 dir = (ahead(view_yaw_) * y + ahead(view_yaw_ + 90) * x).normalized();
            const float want = std::atan2(dir.x, dir.z) * mathf::kRad2Deg;
            yaw = turn_towards(yaw, want, positive(faceSpeed) * dt);
            velocity = dir * (push * top);
        }
    }
    t.set_rotation(Quaternion::Euler(0, yaw, 0));
    // SimpleMove adds gravity and scales by the step time itself.
    cc->SimpleMove(velocity);
    speed_ = velocity.magnitude();
    play(speed_ > 0.05f ? walkClip : idleClip);
}

void ThirdPersonController::play(const std::string& clip) {
    if (clip.empty() || clip == playing_) return;
    if (auto* anim = gameObject().GetComponent<Animation>()) {
        anim->Play(clip);
        playing_ = clip;
    }
}

void ThirdPersonController::LateUpdate() {
    GameObject* cam = camera.get();
    if (!cam) return;
    const Vector3 pivot = transform().position() + Vector3::up() * finite_or(lookHeight, 1.5f);
    const Vector3 back = Quaternion::Euler(view_pitch_, view_yaw_, 0) * Vector3{0, 0, -1};
    float distance = positive(cameraDistance);
    // Drawn in short of a wall or a roof between the person and the camera.
    for (const RaycastHit& hit : physics(engine()).RaycastAll(pivot, back, distance)) {
        if (hit.gameObject == &gameObject()) continue;
        distance = std::max(0.3f, hit.distance - 0.2f);
        break;
    }
    const Vector3 at = pivot + back * distance;
    cam->transform().set_position(at);
    cam->transform().set_rotation(Quaternion::LookRotation(pivot - at));
}

}  // namespace platform
