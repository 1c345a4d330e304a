/*
 * Chooses which camera draws, maps world points and boxes into a camera's view, and moves a chase
 * camera behind a car. Cameras enter a process-wide list when enabled and leave it when disabled
 * or destroyed; drawn() picks from that list, while allCameras() and main() search the current
 * engine's scene. The chase camera works in LateUpdate: it takes the wanted place from the car's
 * heading and the framing, glides a resting point towards it, then shortens the line from the car
 * to that point where something still blocks it. The resting point, look yaw and reach carry over
 * between frames, and SetTarget makes the next update start afresh.
 */
#include "platform/world/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/input.h"

namespace platform {

PATROL_COMPONENT(Camera, t) {}
PATROL_COMPONENT(VehicleCamera, t) {}
PATROL_COMPONENT(VehicleCameraFraming, t) {}

// ---------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (!Engine::has_current()) return out;
    for (Camera* c : platform::engine().FindObjectsOfType<Camera>())
        if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

// The first active camera with the main tag wins; with none tagged, the first active one stands
// in. Null when no camera is active or no engine is current.
Camera* Camera::main() {
    std::vector<Camera*> all = allCameras();
    for (Camera* c : all)
        if (c->gameObject().CompareTag(kMainCameraTag)) return c;
    return all.empty() ? nullptr : all.front();
}

namespace {
// The cameras now active and enabled, of every engine, in no order: drawn() runs each frame and
// must not walk the scene. Never destroyed, so an engine outliving statics can still leave it.
std::vector<Camera*>& live_cameras() {
    static auto* list = new std::vector<Camera*>;
    return *list;
}
// Does nothing when the camera is not listed, so OnDisable and OnDestroy may both call it.
void forget(Camera* c) {
    auto& list = live_cameras();
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}
}  // namespace

// The greatest depth wins, and among equal depths the camera enabled last. The list spans engines,
// so cameras of other engines are skipped here.
Camera* Camera::drawn() {
    if (!Engine::has_current()) return nullptr;
    const Engine* current = &platform::engine();
    Camera* best = nullptr;
    for (Camera* c : live_cameras()) {
        if (&c->engine() != current || !c->isActiveAndEnabled()) continue;
        if (!best || c->depth > best->depth ||
            (c->depth == best->depth && c->enabled_order_ > best->enabled_order_))
            best = c;
    }
    return best;
}

void Camera::OnEnable() {
    // One count for the process: only the order matters, and it only grows.
    static uint64_t enables = 0;
    enabled_order_ = ++enables;
    // Removed before it is added, so a repeated enable cannot list a camera twice.
    forget(this);
    live_cameras().push_back(this);
}

void Camera::OnDisable() {
    forget(this);
}

void Camera::OnDestroy() {
    forget(this);
}

namespace {
// Tangents of half the view angles; degenerate settings fall back to a square 60-degree view.
void half_tangents(const Camera& c, float& tan_y, float& tan_x) {
    float fov = std::isfinite(c.fieldOfView) && c.fieldOfView > 0 && c.fieldOfView < 180
                    ? c.fieldOfView
                    : 60.0f;
    float aspect = std::isfinite(c.aspect) && c.aspect > 0 ? c.aspect : 1.0f;
    tan_y = std::tan(fov * 0.5f * mathf::kDeg2Rad);
    // The field of view is vertical and the width follows from the aspect: 60 degrees at 16:9
    // gives tan_y 0.577 and tan_x 1.026.
    tan_x = tan_y * aspect;
}

// Undoes position and rotation but not scale, so z stays a distance in world units along the view
// direction.
Vector3 to_camera_space(const Transform& t, Vector3 world) {
    return Quaternion::Inverse(t.rotation()) * (world - t.position());
}
}  // namespace

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 p = to_camera_space(transform(), world);
    float tan_y, tan_x;
    half_tangents(*this, tan_y, tan_x);
    // A point in the camera's own plane has no projection; the centre is returned instead of
    // dividing by almost zero. Points behind the camera come out mirrored with a negative z, so
    // callers need to check z.
    if (std::fabs(p.z) < 1e-6f) return {0.5f, 0.5f, p.z};
    return {0.5f + 0.5f * p.x / (p.z * tan_x), 0.5f + 0.5f * p.y / (p.z * tan_y), p.z};
}

// Errs towards true: a box outside near an edge of the view, but not wholly beyond any single
// plane, still counts as in view.
bool Camera::InView(const Bounds& box) const {
    float tan_y, tan_x;
    half_tangents(*this, tan_y, tan_x);
    Vector3 corners[8];
    Vector3 lo = box.min(), hi = box.max();
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes hi.x, lo.y and hi.z.
        Vector3 w{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        corners[i] = to_camera_space(transform(), w);
    }
    // Outside when every corner lies beyond one of the six planes of the view.
    auto all = [&](auto outside) {
        for (const Vector3& c : corners)
            if (!outside(c)) return false;
        return true;
    };
    if (all([&](Vector3 c) { return c.z < nearClipPlane; })) return false;
    if (all([&](Vector3 c) { return c.z > farClipPlane; })) return false;
    if (all([&](Vector3 c) { return c.x > c.z * tan_x; })) return false;
    if (all([&](Vector3 c) { return c.x < -c.z * tan_x; })) return false;
    if (all([&](Vector3 c) { return c.y > c.z * tan_y; })) return false;
    if (all([&](Vector3 c) { return c.y < -c.z * tan_y; })) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// VehicleCamera
// ---------------------------------------------------------------------------------------------

void VehicleCamera::SetTarget(GameObject* car) {
    target = car;
    // Makes the next LateUpdate jump to the wanted place instead of gliding, even if the same car
    // is set again.
    placed_for_ = {};
}

// An enabled framing on the car replaces all three values together; they are never mixed with the
// camera's own.
VehicleCamera::Framing VehicleCamera::framing() const {
    GameObject* car = target.get();
    if (car)
        if (auto* own = car->GetComponent<VehicleCameraFraming>(); own && own->enabled())
            return {own->distance, own->height, own->lookHeight};
    return {distance, height, lookHeight};
}

Vector3 VehicleCamera::WantedPosition() const {
    GameObject* car = target.get();
    if (!car) return transform().position();
    const Framing f0 = framing();
    Vector3 f = car->transform().forward();
    f.y = 0;
    // A car pointing straight up or down keeps the last heading it had.
    Vector3 heading = f.sqrMagnitude() > 1e-8f ? f.normalized() : heading_;
    if (look_yaw_ != 0) heading = Quaternion::Euler(0, look_yaw_, 0) * heading;
    // With heading (0, 0, 1), distance 6 and height 2, a car at the origin puts the camera at (0,
    // 2, -6).
    return car->transform().position() - heading * f0.distance + Vector3::up() * f0.height;
}

// How far the camera may stand from `look` towards `place`. The first hit not skipped decides, so
// this relies on RaycastAll giving the nearest first. A wall at 4 with clearance 0.3 gives 3.7.
float VehicleCamera::free_reach(GameObject& car, Vector3 look, Vector3 place) const {
    Vector3 ray = place - look;
    const float length = ray.magnitude();
    if (length < 1e-4f) return length;
    for (const RaycastHit& hit : physics(engine()).RaycastAll(look, ray, length)) {
        // Moving things (the car, traffic, people) have bodies or movers; only what stands
        // still hides the car for good.
        if (hit.rigidbody || !hit.collider) continue;
        GameObject& struck = hit.collider->gameObject();
        if (&struck == &car || struck.transform().IsChildOf(car.transform())) continue;
        if (struck.GetComponent<CharacterController>()) continue;
        return std::max(0.0f, hit.distance - std::max(0.0f, clearance));
    }
    return length;
}

void VehicleCamera::LateUpdate() {
    GameObject* car = target.get();
    if (!car) return;
    if (!lookAxis.empty()) {
        Engine& e = engine();
        const float look = e.input().GetAxis(lookAxis);
        if (look != 0 && std::isfinite(look) && std::isfinite(lookSpeed)) {
            // Keeps the yaw within -180 to 180, so the return to 0 takes the short way: 170 + 20
            // becomes -170.
            look_yaw_ = std::remainder(look_yaw_ + look * lookSpeed, 360.0f);
            last_look_ = e.unscaled_time();
        } else if (e.unscaled_time() - last_look_ > 1.0 && look_yaw_ != 0) {
            // After more than a second without look input the yaw swings back, in unscaled time; a
            // lookReturn that is not positive and finite leaves it where it is.
            const float back = std::isfinite(lookReturn) && lookReturn > 0 ? lookReturn : 0;
            look_yaw_ = mathf::MoveTowards(look_yaw_, 0, back * e.unscaledDeltaTime());
        }
    }
    Vector3 f = car->transform().forward();
    f.y = 0;
    if (f.sqrMagnitude() > 1e-8f) heading_ = f.normalized();
    Vector3 wanted = WantedPosition();
    Transform& t = transform();
    const bool jump = placed_for_ != car->id();
    if (jump) {
        rest_ = wanted;
        placed_for_ = car->id();
        // Negative means no earlier reach, so the code below takes the free length without easing.
        reach_ = -1;
    } else {
        // Damping 5 at a 0.02 s frame closes a tenth of the gap; the clamp stops a long frame from
        // overshooting.
        float k = mathf::Clamp01(positionDamping * engine().deltaTime());
        rest_ = Vector3::Lerp(rest_, wanted, k);
    }
    const Vector3 look_at = car->transform().position() + Vector3::up() * framing().lookHeight;
    // rest_ itself is never shortened, so a wall does not disturb the glide.
    Vector3 place = rest_;
    if (keepOut) {
        const Vector3 out = rest_ - look_at;
        const float full = out.magnitude();
        const float free = free_reach(*car, look_at, rest_);
        if (reach_ < 0 || free < reach_) {
            reach_ = free;  // in at once: never a frame behind the wall
        } else {
            float k = mathf::Clamp01(easeOut * engine().deltaTime());
            reach_ = std::min(free, reach_ + (free - reach_) * k);
        }
        reach_ = std::min(reach_, full);
        // reach_ is a length along `out`: with full 6 and reach 3 the camera stands halfway.
        if (full > 1e-4f) place = look_at + out * (reach_ / full);
    }
    // Set before the rotation, which is aimed from the new position.
    t.set_position(place);
    Vector3 look = look_at - t.position();
    if (look.sqrMagnitude() > 1e-8f) t.set_rotation(Quaternion::LookRotation(look));
}

}  // namespace platform
