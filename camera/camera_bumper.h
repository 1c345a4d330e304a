#pragma once
// Keeps the orbit camera from being placed behind an obstacle. Before each move the camera asks
// the bumper whether something lies behind its target and, if so, where to go instead: a ray
// cast backwards from the target (the default) or a trigger volume kept just behind it.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {
class Collider;
}

namespace game {

// ---------------------------------------------------------------------------------------------
// DetectionTrigger: the volume behind the target
// ---------------------------------------------------------------------------------------------

enum class ColliderEnumType { Box = 0, Capsule = 1, Sphere = 2, Wheel = 3, Mesh = 4 };

inline constexpr platform::EnumName<ColliderEnumType> kColliderEnumTypeNames[] = {
    {ColliderEnumType::Box, "Box"},       {ColliderEnumType::Capsule, "Capsule"},
    {ColliderEnumType::Sphere, "Sphere"}, {ColliderEnumType::Wheel, "Wheel"},
    {ColliderEnumType::Mesh, "Mesh"},
};
inline std::span<const platform::EnumName<ColliderEnumType>> enum_names(ColliderEnumType) {
    return kColliderEnumTypeNames;
}

class DetectionTrigger : public platform::Component {
  public:
    using ObjectList = std::vector<platform::Ref<platform::GameObject>>;
    // Identity of an object (its slot and generation: never that of another object, live or
    // gone) -> the object.
    using ObjectMap = std::map<platform::Id, platform::Ref<platform::GameObject>>;

    ColliderEnumType colliderType = ColliderEnumType::Sphere;

    template <class V>
    void fields(V& v) {
        v("colliderType", colliderType);
    }

    ColliderEnumType ColliderType() const { return colliderType; }
    void set_ColliderType(ColliderEnumType t) { colliderType = t; }
    ObjectMap& Colliders() { return ourColliders; }
    void set_Colliders(ObjectMap m) { ourColliders = std::move(m); }
    ObjectList& Ignores() { return ourIgnores; }
    void set_Ignores(ObjectList list) { ourIgnores = std::move(list); }

    // An object that is not ignored is inside the volume.
    bool IsTripped();

    // The identity the volume records an object under.
    static platform::Id IdentityOf(const platform::GameObject& obj) { return obj.id(); }

    void Awake() override;
    void OnTriggerEnter(platform::Collider& other) override;
    void OnTriggerExit(platform::Collider& other) override;

  protected:
    // The volume: found or added on first read and switched to trigger mode, with a kinematic
    // body on its object (unless it has one) so that static colliders trip it too.
    platform::Collider* Collider();

  private:
    friend class CameraBumper;
    // The collider of the configured shape on this object, added with default size if missing;
    // null (with the log line "Trigger Item Has No Collider") for a shape value out of range.
    platform::Collider* GetCollider();

    platform::Ref<platform::Collider> ourCollider;
    ObjectMap ourColliders;
    ObjectList ourIgnores;
};

// ---------------------------------------------------------------------------------------------
// CameraBumper: a plain record held by the orbit camera
// ---------------------------------------------------------------------------------------------

enum class CollisionType { None = 0, Raycast = 1, Collider = 2 };

inline constexpr platform::EnumName<CollisionType> kCollisionTypeNames[] = {
    {CollisionType::None, "None"},
    {CollisionType::Raycast, "Raycast"},
    {CollisionType::Collider, "Collider"},
};
inline std::span<const platform::EnumName<CollisionType>> enum_names(CollisionType) {
    return kCollisionTypeNames;
}

// What the last ray test struck. Kept as a handle: it outlives the frame it was made in.
struct BumperHit {
    platform::Vector3 point;
    platform::Ref<platform::GameObject> gameObject;
};

class CameraBumper {
  public:
    using ObjectList = std::vector<platform::Ref<platform::GameObject>>;

    CollisionType collisionType = CollisionType::Raycast;
    float distanceCheck = 2.5f;    // length of the ray
    float newCameraHeight = 1.0f;  // raised above the point struck
    platform::Vector3 offset;      // where the test starts, relative to the target

    template <class V>
    void fields(V& v) {
        v("collisionType", collisionType);
        v("distanceCheck", distanceCheck);
        v("newCameraHeight", newCameraHeight);
        v("offset", offset);
    }

    CollisionType Collision() const { return collisionType; }
    void set_Collision(CollisionType c) { collisionType = c; }
    float DistanceCheck() const { return distanceCheck; }
    void set_DistanceCheck(float d) { distanceCheck = d; }
    float NewCameraHeight() const { return newCameraHeight; }
    void set_NewCameraHeight(float h) { newCameraHeight = h; }
    platform::Vector3 Offset() const { return offset; }
    void set_Offset(platform::Vector3 o) { offset = o; }
    // Objects that never count as obstacles in the volume test (the camera and its target).
    ObjectList& Ignores() { return ourIgnores; }
    void set_Ignores(ObjectList list) { ourIgnores = std::move(list); }
    const BumperHit& hit() const { return hit_; }

    // The volume's object, created on first read as an empty root object named "Bumper".
    platform::GameObject* Bumper();
    // The volume's component, added to Bumper() on first read.
    game::DetectionTrigger* DetectionTrigger();

    // Whether something blocks the view behind the target. The camera plays no part.
    bool IsBumperHit(platform::GameObject& argTarget, platform::GameObject* argCamera);
    // The wanted position when nothing blocks, else a position in front of the obstruction,
    // newCameraHeight above it and blended towards the wanted height by argT.
    platform::Vector3 UpdatePosition(platform::GameObject& argTarget,
                                     platform::GameObject* argCamera,
                                     platform::Vector3 argWantedPosition, float argT);

  private:
    BumperHit hit_;
    platform::Ref<platform::GameObject> ourBumper;
    platform::Ref<game::DetectionTrigger> ourDetectionTrigger;
    ObjectList ourIgnores;
    // Where the volume test says the obstruction begins: the volume's point nearest the target.
    platform::Vector3 volume_front_;
};

}  // namespace game
