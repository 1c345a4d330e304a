#pragma once
// Physics: colliders, trigger volumes, rigid bodies, ray casts and a character mover, on Bullet.
// No Bullet type appears here; the backend lives in physics.cpp behind `Physics::Impl`.
//
// How it runs (ARCHITECTURE.md section 2):
//   * Components register themselves with the engine's `Physics` when they become active and
//     enabled (OnEnable) and leave it when they stop (OnDisable, destroy, scene unload). Colliders
//     and rigid bodies may be added at run time (AddComponent<BoxCollider>()); they join the
//     world before the next physics step or query.
//   * `Physics` is an EngineModule. Each fixed step (after FixedUpdate):
//       1. sync: objects moved by code move their colliders; kinematic bodies follow their
//          object; field changes (isKinematic, mass, drag, isTrigger, sizes) are applied;
//       2. Bullet steps once by fixedDeltaTime;
//       3. dynamic bodies write their pose back to their object;
//       4. trigger pairs are found, sorted and diffed with the previous step's list; events go out
//          with Engine::dispatch_trigger, first to the trigger's object, then to the other's.
//     At game-time scale 0 there are no steps, so nothing moves and no trigger fires.
//   * Trigger pairs (per pair of colliders): one side is a trigger (`isTrigger`), and at least one
//     side moves by physics or by a character mover: it has an attached Rigidbody (kinematic or
//     not) or is a CharacterController. Two static volumes never trigger each other; colliders of
//     one rigid body never pair with each other; two colliders of one object are two pairs.
//     Enter once; Stay on every step while overlapping, starting with the step after Enter; Exit
//     once. Within a step: all Exits, then all Enters, then all Stays, each in a fixed order (by
//     the colliders' registration order), so a run repeats exactly. A collider whose object is
//     deactivated or destroyed, or which is disabled, while inside leaves silently: no Exit is
//     sent to either side, and nothing more. Overlap is confirmed with Bullet's narrow phase (not
//     bounding boxes).
//   * Rigid bodies: the Rigidbody's object and its descendants' colliders (not triggers, not those
//     under another Rigidbody) form one compound body. The body's origin is its
//     object's pivot. A collider's attached body is decided when the collider registers
//     (re-parenting a collider under another body later needs a disable / enable).
//   * Ray casts and character moves skip trigger volumes.
//   * Queries (ray casts, overlaps, bounds, character moves) see the objects as of the last sync:
//     each physics step syncs, and so does the first query of each frame. An object moved by code
//     during a frame is seen by later queries of that frame after SyncTransforms() (the usual rule
//     with autoSyncTransforms off). IsInside and Overlaps always sync first.
//   * Nothing here throws into game code: bad values are clamped and logged once at most; scene
//     data problems are reported when the scene loads (CheckLoaded).
//
// Scale: colliders use the object's lossyScale (rotation of parents ignored, as Transform does).

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class Rigidbody;
class Physics;

namespace detail {
// A physics-side handle held by a component. Copying a component (Instantiate) must not copy
// its registration, so a copy starts empty.
struct PhysicsSlot {
    uint32_t index = 0;  // 0: not registered
    PhysicsSlot() = default;
    PhysicsSlot(const PhysicsSlot&) {}
    PhysicsSlot& operator=(const PhysicsSlot&) { return *this; }
};
// A body's velocities while it is not in the world (not yet synced, or disabled), and the pose
// its last MovePosition / MoveRotation left it at (a kinematic body pushes only along those).
struct BodyState {
    Vector3 velocity;
    Vector3 angular;
    bool swept = false;
    Vector3 swept_position;
    Quaternion swept_rotation;
};
}  // namespace detail

// An axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(Vector3 p) const {
        Vector3 a = min(), b = max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
};

// ---------------------------------------------------------------------------------------------
// Colliders
// ---------------------------------------------------------------------------------------------

// Base of every collider. Not registered as a scene type itself (scenes name a concrete shape).
class Collider : public Component {
  public:
    enum class Shape { Box, Sphere, Capsule, Mesh, Wheel, Character };

    // Trigger volumes report overlaps (OnTriggerEnter/Stay/Exit) and block nothing; rays and
    // character moves pass through them.
    bool isTrigger = false;
    // False: this collider never makes a trigger pair, as a volume or as what enters one (town
    // traffic passing the level's volumes). It still collides as before.
    bool pairsWithTriggers = true;

    virtual Shape shape() const = 0;
    // The Rigidbody on this object or the nearest ancestor that has one (null: static collider).
    Rigidbody* attachedRigidbody() const;
    // World-space bounding box of the shape at the object's current pose.
    Bounds bounds() const;
    // The point of this collider nearest to `p` (p itself when inside); by the shape's bounds
    // for shapes other than box and sphere.
    Vector3 ClosestPoint(Vector3 p) const;

    // Backend use.
    detail::PhysicsSlot& physics_slot() { return slot_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void CheckLoaded(std::vector<std::string>& problems) const override;

  protected:
    Collider() = default;
    Collider(const Collider&) = default;
    // Local-space half extents of the shape around its center (for bounds), unscaled.
    virtual Vector3 local_half_extents() const = 0;
    virtual Vector3 local_center() const = 0;
    // Shape-specific scene data checks.
    virtual void check_shape(std::vector<std::string>& /*problems*/) const {}

  private:
    detail::PhysicsSlot slot_;
};

class BoxCollider final : public Collider {
  public:
    Vector3 center;                 // local offset of the box's middle
    Vector3 size = Vector3::one();  // full size along local x, y, z (before object scale)
    template <class V>
    void fields(V& v) {
        v("isTrigger", isTrigger);
        v("pairsWithTriggers", pairsWithTriggers);
        v("center", center);
        v("size", size);
    }
    Shape shape() const override { return Shape::Box; }

  protected:
    Vector3 local_half_extents() const override { return size * 0.5f; }
    Vector3 local_center() const override { return center; }
    void check_shape(std::vector<std::string>& problems) const override;
};

class SphereCollider final : public Collider {
  public:
    Vector3 center;
    float radius = 0.5f;  // scaled by the largest axis of the object's scale
    template <class V>
    void fields(V& v) {
        v("isTrigger", isTrigger);
        v("pairsWithTriggers", pairsWithTriggers);
        v("center", center);
        v("radius", radius);
    }
    Shape shape() const override { return Shape::Sphere; }

  protected:
    Vector3 local_half_extents() const override { return {radius, radius, radius}; }
    Vector3 local_center() const override { return center; }
    void check_shape(std::vector<std::string>& problems) const override;
};

// A capsule: `height` is the full length including both caps (a height below
// 2 * radius gives a sphere). `direction` is the long axis: 0 = X, 1 = Y, 2 = Z.
class CapsuleCollider final : public Collider {
  public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    template <class V>
    void fields(V& v) {
        v("isTrigger", isTrigger);
        v("pairsWithTriggers", pairsWithTriggers);
        v("center", center);
        v("radius", radius);
        v("height", height);
        v("direction", direction);
    }
    Shape shape() const override { return Shape::Capsule; }

  protected:
    Vector3 local_half_extents() const override;
    Vector3 local_center() const override { return center; }
    void check_shape(std::vector<std::string>& problems) const override;
};

// A mesh collider. There are no mesh assets headless, so the shape comes from the data:
//   * `points` non-empty: the convex hull of those local points (Bullet btConvexHullShape);
//     a concave mesh is approximated by its hull (a "convex" mesh collider);
//   * otherwise `mesh` names one of the stock meshes, which maps to the matching Bullet
//     shape scaled by the object: "Cube" (1x1x1 box), "Sphere" (radius 0.5), "Capsule" (radius
//     0.5, height 2, along Y), "Cylinder" (radius 0.5, height 2, along Y), "Plane" (10x10 on XZ,
//     a thin box 0.01 thick), "Quad" (1x1 on XY, thin box). An empty name means "Cube".
// Any other mesh name is an unknown shape: the scene fails to load, naming the collider.
class MeshCollider final : public Collider {
  public:
    std::string mesh;
    std::vector<Vector3> points;
    bool convex = true;  // kept for scene data; the shape is always convex here
    template <class V>
    void fields(V& v) {
        v("isTrigger", isTrigger);
        v("pairsWithTriggers", pairsWithTriggers);
        v("mesh", mesh);
        v("points", points);
        v("convex", convex);
    }
    Shape shape() const override { return Shape::Mesh; }
    // Whether `mesh` / `points` describe a shape this backend knows.
    bool known_shape() const;

  protected:
    Vector3 local_half_extents() const override;
    Vector3 local_center() const override;
    void check_shape(std::vector<std::string>& problems) const override;
};

// A wheel. Bullet has no wheel collider outside its raycast vehicle, so it maps to the nearest
// Bullet shape: a cylinder along the object's local X axis (the axle), btCylinderShapeX, of
// `radius` and length `width`, centered at `center`.
// Being part of the car's compound body it keeps the car off the ground and collides like a
// solid wheel; suspension, torque and steer values are state for the vehicle controller
// (platform/world), which drives the body in its arcade model.
class WheelCollider final : public Collider {
  public:
    Vector3 center;
    float radius = 0.5f;
    float width = 0.25f;              // cylinder length along local X
    float mass = 20.0f;               // read by the vehicle controller, not by the body
    float suspensionDistance = 0.3f;  // state only
    float motorTorque = 0;            // inputs written by the vehicle controller
    float brakeTorque = 0;
    float steerAngle = 0;  // degrees
    template <class V>
    void fields(V& v) {
        v("isTrigger", isTrigger);
        v("pairsWithTriggers", pairsWithTriggers);
        v("center", center);
        v("radius", radius);
        v("width", width);
        v("mass", mass);
        v("suspensionDistance", suspensionDistance);
    }
    Shape shape() const override { return Shape::Wheel; }
    // Whether the wheel touches a non-trigger collider other than its own body's (probe down
    // the object's -up by radius + suspensionDistance from the wheel's center).
    bool isGrounded() const;

  protected:
    Vector3 local_half_extents() const override { return {width * 0.5f, radius, radius}; }
    Vector3 local_center() const override { return center; }
    void check_shape(std::vector<std::string>& problems) const override;
};

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// A body moved by physics. Its colliders are those on its object and descendants (see top).
// Field changes (mass, drag, angularDrag, useGravity, isKinematic, freezeRotation) take effect
// at the next physics step or query, any moment, as often as wanted.
class Rigidbody final : public Component {
  public:
    float mass = 1.0f;          // kg; a kinematic body has zero mass in Bullet whatever this says
    float drag = 0.0f;          // linear drag: each step v *= 1 / (1 + drag * dt)
    float angularDrag = 0.05f;  // the same for angular velocity
    bool useGravity = true;
    // A kinematic body holds still where its object is, whatever pushes it (forces, velocity
    // writes and collisions are ignored). Code moves it two ways: setting its object's pose is
    // a teleport (it arrives at rest, never driven into what it lands on); MovePosition and
    // MoveRotation are a step's move, which pushes what is in the way, as long as it is no more
    // than Physics::kMaxSweepPerStep (a longer one is a teleport too).
    // Releasing it (false) lets physics move it again from rest.
    bool isKinematic = false;
    bool freezeRotation = false;  // no rotation by physics (characters, walkers)
    template <class V>
    void fields(V& v) {
        v("mass", mass);
        v("drag", drag);
        v("angularDrag", angularDrag);
        v("useGravity", useGravity);
        v("isKinematic", isKinematic);
        v("freezeRotation", freezeRotation);
    }

    // World-space linear velocity (units/s). Setting it on a kinematic body does nothing.
    Vector3 velocity() const;
    void set_velocity(Vector3 v);
    // Radians per second, world axes.
    Vector3 angularVelocity() const;
    void set_angularVelocity(Vector3 w);
    // Applied in the next physics step (a Force lasts one step). Ignored while kinematic.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    // A force in the body's local axes.
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force) {
        AddForce(rotation() * force, mode);
    }
    // A force (or impulse) at a world point: pushes and turns the body (Force / Impulse only).
    void AddForceAtPosition(Vector3 force, Vector3 point, ForceMode mode = ForceMode::Force);
    // Sets the object's pose now; the body takes it at the next step (kinematic bodies keep it
    // and push along the way, dynamic bodies continue from it with their velocity).
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);
    Vector3 position() const;
    Quaternion rotation() const;
    // No longer moving (Bullet deactivated it) / wake it up.
    bool IsSleeping() const;
    void WakeUp();

    // Backend use.
    detail::PhysicsSlot& physics_slot() { return slot_; }
    detail::BodyState& pending_state() { return pending_; }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // A rigid body with no collider on its object or descendants is an error in scene data.
    void CheckLoaded(std::vector<std::string>& problems) const override;

  private:
    // Records the pose a MovePosition / MoveRotation left, for the next sync.
    void mark_swept();
    detail::PhysicsSlot slot_;
    detail::BodyState pending_;
};

// ---------------------------------------------------------------------------------------------
// CharacterController: the character mover
// ---------------------------------------------------------------------------------------------

// A capsule moved by code, not by forces: Move(delta) slides it along what it hits (non-trigger
// colliders; it does not push rigid bodies, they bump into it as into a wall). It is a collider
// of its own, and a mover for trigger pairs (a walker arriving in a volume gets Enter).
// Its capsule is upright (local Y), `height` including caps, around `center`.
class CharacterController final : public Collider {
  public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;
    float slopeLimit = 45.0f;  // degrees: a surface flatter than this counts as ground
    float stepOffset = 0.3f;   // kept for scene data: Move slides, it does not climb steps
    float skinWidth = 0.08f;   // gap kept to surfaces
    template <class V>
    void fields(V& v) {
        v("center", center);
        v("radius", radius);
        v("height", height);
        v("slopeLimit", slopeLimit);
        v("stepOffset", stepOffset);
        v("skinWidth", skinWidth);
    }
    Shape shape() const override { return Shape::Character; }

    enum Flags : int { None = 0, Sides = 1, Above = 2, Below = 4 };
    // Moves the object by `delta` (world units) with collisions, now. Returns the Flags touched.
    int Move(Vector3 delta);
    // Moves by speed * deltaTime plus gravity; true when grounded after.
    bool SimpleMove(Vector3 speed);
    // Standing on ground: the last Move touched a surface below flatter than slopeLimit, or
    // ground lies within skinWidth + 0.01 below the capsule after it.
    bool isGrounded() const { return grounded_; }
    int collisionFlags() const { return flags_; }
    // The last Move's actual displacement divided by deltaTime.
    Vector3 velocity() const { return velocity_; }

  protected:
    Vector3 local_half_extents() const override;
    Vector3 local_center() const override { return center; }
    void check_shape(std::vector<std::string>& problems) const override;

  private:
    bool grounded_ = false;
    int flags_ = None;
    Vector3 velocity_;
    float fall_speed_ = 0;  // SimpleMove's gravity
};

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------

struct RaycastHit {
    Vector3 point;       // world point struck
    Vector3 normal;      // surface normal there
    float distance = 0;  // from the origin along the (normalised) direction
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;    // the collider's attached body, if any
    GameObject* gameObject = nullptr;  // the body's object when there is one, else collider's
    Transform* transform() const { return gameObject ? &gameObject->transform() : nullptr; }
};

// The engine's physics world. One per Engine, created and installed (set_physics, add_module)
// on first use by physics(engine).
class Physics final : public EngineModule {
  public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    // The longest move of a kinematic body through MovePosition that still pushes (units in
    // one step, 50 units/s at the 0.02 s step); a longer one is a teleport.
    static constexpr float kMaxSweepPerStep = 1.0f;

    explicit Physics(Engine& engine);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    Engine& engine() const { return engine_; }

    Vector3 gravity() const;
    void set_gravity(Vector3 g);

    // The nearest non-trigger collider struck by the ray within maxDistance (direction need not
    // be normalised; a zero direction hits nothing). False, with `hit` untouched, on a miss.
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit);
    // Every non-trigger collider struck, nearest first.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                       float maxDistance = Infinity);
    // Colliders overlapping a sphere / an axis-aligned box (half extents), in registration
    // order. Triggers are included only when asked.
    std::vector<Collider*> OverlapSphere(Vector3 center, float radius,
                                         bool include_triggers = false);
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                      Quaternion rotation = Quaternion::identity(),
                                      bool include_triggers = false);
    // Whether any collider of `obj` (or of its descendants) overlaps now a trigger collider of
    // `volume` (or of its descendants). Narrow phase, at the objects' current poses; any two
    // objects (static ones too), for scenario steps and tests.
    bool IsInside(const GameObject& obj, const GameObject& volume);
    // Whether the two colliders overlap now (narrow phase, current poses).
    bool Overlaps(const Collider& a, const Collider& b);

    // Static forms, on the current engine's physics.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                        float maxDistance = Infinity);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Infinity);

    // Makes the world match the objects now (normally done before each step and each query).
    void SyncTransforms();

    // --- Counters for tests and benches. -----------------------------------------------
    size_t collider_count() const;
    size_t body_count() const;
    // Trigger pairs overlapping after the last step.
    size_t trigger_pair_count() const;

    // --- Backend entry points for the components (not for game code). ------------------
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& rb);
    void remove(Rigidbody& rb);
    struct Impl;
    Impl& impl() { return *impl_; }

    // EngineModule.
    void physics_step(double fixed_dt) override;
    void scene_unloading() override;

  private:
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
};

// The engine's physics, created and installed on first use.
Physics& physics(Engine& engine);
// The current engine's.
Physics& physics();

}  // namespace platform
