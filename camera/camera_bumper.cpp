/*
 * Probes the space behind a target and turns a hit into a substitute camera position.
 * UpdatePosition calls IsBumperHit, which leaves its finding in hit_ (ray) or volume_front_
 * (volume), then reads the one that matches collisionType. In volume mode, enter and leave events
 * fill ourColliders between calls. IsTripped makes no overlap test of its own, so its answer rests
 * on the events delivered so far. The bumper object, its component and its collider are made on
 * first use and held through handles.
 */
#include "camera/camera_bumper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"

using game::DetectionTrigger;

PATROL_COMPONENT(DetectionTrigger, t) {}

namespace game {

namespace {
// Compares the objects behind the handles. IsTripped passes a non-null obj, so an ignore entry
// whose object is gone matches nothing.
bool contains(const DetectionTrigger::ObjectList& list, const platform::GameObject* obj) {
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.get() == obj; });
}

// A collider already on the object is reused, so its authored size survives.
template <class C>
platform::Collider* find_or_add(platform::GameObject& obj) {
    if (C* c = obj.GetComponent<C>()) return c;
    return obj.AddComponent<C>();
}
}  // namespace

// --- DetectionTrigger ------------------------------------------------------------------------

void DetectionTrigger::Awake() {
    // Called for its side effect: the volume is set up without waiting for the first test.
    Collider();
}

platform::Collider* DetectionTrigger::Collider() {
    // While the cached collider lives, a later change of colliderType has no effect. A failed
    // lookup is not cached, so the next call tries again.
    if (platform::Collider* c = ourCollider.get()) return c;
    platform::Collider* c = GetCollider();
    if (c) {
        c->isTrigger = true;
        ourCollider = c;
        // A trigger pair needs a moving side: a volume without a body would never meet static
        // walls. A kinematic body makes it one; the bumper places it by code every test, so it
        // teleports there and pushes nothing.
        if (!c->attachedRigidbody()) {
            platform::Rigidbody* body = gameObject().AddComponent<platform::Rigidbody>();
            body->isKinematic = true;
            body->useGravity = false;
        }
    }
    return c;
}

platform::Collider* DetectionTrigger::GetCollider() {
    platform::GameObject& obj = gameObject();
    platform::Collider* c = nullptr;
    switch (colliderType) {
        case ColliderEnumType::Box:
            c = find_or_add<platform::BoxCollider>(obj);
            break;
        case ColliderEnumType::Capsule:
            c = find_or_add<platform::CapsuleCollider>(obj);
            break;
        case ColliderEnumType::Sphere:
            c = find_or_add<platform::SphereCollider>(obj);
            break;
        case ColliderEnumType::Wheel:
            c = find_or_add<platform::WheelCollider>(obj);
            break;
        case ColliderEnumType::Mesh:
            c = find_or_add<platform::MeshCollider>(obj);
            break;
    }
    if (!c) engine().log().write("Trigger Item Has No Collider");
    return c;
}

void DetectionTrigger::OnTriggerEnter(platform::Collider& other) {
    platform::GameObject& obj = other.gameObject();
    const platform::Id identity = IdentityOf(obj);
    engine().log().write(std::to_string(identity.index) + " " + obj.name());
    // Entries of objects that vanished inside (no leave event for them) are swept by IsTripped;
    // an object that takes such an object's slot has an identity of its own.
    ourColliders.try_emplace(identity, platform::Ref<platform::GameObject>(&obj));
}

// Erasing an identity that is not in the map does nothing, so an object already swept by IsTripped
// may still send its leave event.
void DetectionTrigger::OnTriggerExit(platform::Collider& other) {
    ourColliders.erase(IdentityOf(other.gameObject()));
}

bool DetectionTrigger::IsTripped() {
    if (ourColliders.empty()) return false;
    bool tripped = false;
    // The loop does not stop at the first obstacle, because it also sweeps stale entries. With an
    // ignored camera, a deactivated crate and a wall inside, the crate is erased, the camera stays
    // listed and the wall makes the result true.
    for (auto it = ourColliders.begin(); it != ourColliders.end();) {
        platform::GameObject* obj = it->second.get();
        // Objects deactivated or destroyed inside leave without an event; they are not inside
        // any more and must not hold the volume tripped for good.
        if (!obj || !obj->activeInHierarchy()) {
            it = ourColliders.erase(it);
            continue;
        }
        if (!contains(ourIgnores, obj)) tripped = true;
        ++it;
    }
    return tripped;
}

// --- CameraBumper ----------------------------------------------------------------------------

platform::GameObject* CameraBumper::Bumper() {
    if (platform::GameObject* b = ourBumper.get()) return b;
    platform::GameObject& b = platform::engine().CreateObject("Bumper");
    ourBumper = &b;
    return &b;
}

DetectionTrigger* CameraBumper::DetectionTrigger() {
    // In this scope the plain name means the method, so the type needs its game:: prefix.
    if (game::DetectionTrigger* d = ourDetectionTrigger.get()) return d;
    game::DetectionTrigger* d = Bumper()->AddComponent<game::DetectionTrigger>();
    ourDetectionTrigger = d;
    return d;
}

bool CameraBumper::IsBumperHit(platform::GameObject& argTarget, platform::GameObject*) {
    platform::Transform& target = argTarget.transform();
    switch (collisionType) {
        case CollisionType::Raycast: {
            const platform::Vector3 origin = target.TransformPoint(offset);
            const platform::Vector3 back = -target.forward();
            platform::RaycastHit ray;
            if (!platform::physics(platform::engine()).Raycast(origin, back, distanceCheck, ray)) {
                // Cleared so that hit() does not go on reporting an earlier obstacle.
                hit_ = {};
                return false;
            }
            hit_ = {ray.point, ray.gameObject};
            // A ray that strikes the target itself is recorded in hit_ but does not count as
            // blocked.
            return ray.gameObject != &argTarget;
        }
        case CollisionType::Collider: {
            platform::GameObject* bumper = Bumper();
            game::DetectionTrigger* volume = DetectionTrigger();
            // The offset is added along world axes, then the volume goes one forward vector back.
            // A target at (0, 0, 5) with forward (0, 0, 1) and offset (0, 1, 0) puts it at (0, 1,
            // 4).
            bumper->transform().set_position(target.position() + offset - target.forward());
            // Handed over before IsTripped reads it, and on every test, so edits to the bumper's
            // list reach the volume.
            volume->set_Ignores(ourIgnores);
            if (!volume->IsTripped()) return false;
            platform::Collider* shape = volume->Collider();
            volume_front_ = shape ? shape->ClosestPoint(target.position() + offset)
                                  : bumper->transform().position();
            return true;
        }
        case CollisionType::None:
        default:
            return false;
    }
}

platform::Vector3 CameraBumper::UpdatePosition(platform::GameObject& argTarget,
                                               platform::GameObject* argCamera,
                                               platform::Vector3 argWantedPosition, float argT) {
    if (!IsBumperHit(argTarget, argCamera)) return argWantedPosition;
    const platform::Vector3 struck =
        collisionType == CollisionType::Collider ? volume_front_ : hit_.point;
    const float low = struck.y + newCameraHeight;
    // With struck.y 2, newCameraHeight 1, wanted height 5 and argT 0.25, low is 3 and y is 3 + 2 *
    // 0.25 = 3.5. An argT of 0 gives low itself.
    const float y = low + (argWantedPosition.y - low) * platform::mathf::Clamp01(argT);
    // An infinite height (or blend) gives no place to go: the wanted position stands.
    if (!std::isfinite(y) || !std::isfinite(struck.x) || !std::isfinite(struck.z))
        return argWantedPosition;
    // Only the height is blended; x and z are taken straight from the struck point.
    return {struck.x, y, struck.z};
}

}  // namespace game
