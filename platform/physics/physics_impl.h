#pragma once
// Physics on Bullet. Two Bullet worlds:
//   * the dynamics world (btDiscreteDynamicsWorld): rigid bodies (one compound shape each, made of
//     their non-trigger colliders), static non-trigger colliders and character capsules (as
//     kinematic objects, so bodies bump into them);
//   * the query world (btCollisionWorld): one collision object per collider, triggers included,
//     at the collider's world pose. Trigger pairs, ray casts, overlap tests and character sweeps
//     run here. Its broadphase keeps no pair cache (btNullPairCache) and takes the boxes of moved
//     objects only when a query needs them. Pairs are found by asking, for each mover, a tree of
//     the trigger colliders' boxes (the query world's tree when the mover is a trigger itself)
//     what overlaps its box, then confirmed by the narrow phase.
// Both share one collision configuration and dispatcher. Each collider owns one Bullet shape,
// used by its query object and by its static object or its body's compound.
//
// The backend's own header: the records the two worlds keep of colliders and bodies, and
// Physics::Impl, whose work is split by concern over the physics_*.cpp files beside it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics.h"

namespace platform {

inline constexpr int kSolidGroup = 1;
inline constexpr int kTriggerGroup = 2;
inline constexpr float kMaxRay = 1e5f;

inline btVector3 bt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion bt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Vector3 pv(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline Quaternion pq(const btQuaternion& q) {
    return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
inline Vector3 vabs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
inline float vmax(Vector3 v) {
    return std::max(v.x, std::max(v.y, v.z));
}
inline bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline const char* const kBuiltinMeshes[] = {"Cube",     "Sphere", "Capsule",
                                             "Cylinder", "Plane",  "Quad"};

// The shape parameters that decide a collider's Bullet shape (compared each sync to rebuild
// the shape when game code changes a size).
struct ShapeKey {
    int kind = -1;
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    Vector3 scale;
    size_t points = 0;
    std::string mesh;
    bool operator==(const ShapeKey&) const = default;
};

// A load check's lines for a number or a vector a shape field holds.
inline void check_positive(std::vector<std::string>& problems, const char* name, float v) {
    if (!std::isfinite(v) || v < 0)
        problems.push_back(std::string("field ") + name + ": must be a finite number >= 0 (got " +
                           std::to_string(v) + ")");
}
inline void check_vector(std::vector<std::string>& problems, const char* name, Vector3 v,
                         bool positive) {
    if (!finite(v) || (positive && (v.x < 0 || v.y < 0 || v.z < 0)))
        problems.push_back(std::string("field ") + name + ": must be finite" +
                           (positive ? " and >= 0" : ""));
}

// The dynamics world. Two of Bullet's walks over every collision object on each step, the box
// refresh of the awake objects and the kinematic bodies' pose keeping, go over the objects that
// can move instead: the rigid bodies and the character objects. The rest are static objects,
// which Bullet keeps asleep for good (nothing wakes a static object), so the walks skip them
// anyway; a town of a thousand walls no longer costs two walks over it on every step.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addCollisionObject(btCollisionObject* o, int group, int mask) override {
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
        if (btRigidBody::upcast(o) || o->isKinematicObject()) moving_.push_back(o);
    }
    void removeRigidBody(btRigidBody* body) override {
        forget(body);
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
    void removeCollisionObject(btCollisionObject* o) override {
        forget(o);
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }

    // As Bullet's: the awake objects in the world's order (the broad phase's pairs follow it).
    void updateAabbs() override {
        if (getForceUpdateAllAabbs()) {
            btDiscreteDynamicsWorld::updateAabbs();
            return;
        }
        order_ = moving_;
        std::sort(order_.begin(), order_.end(), [](btCollisionObject* a, btCollisionObject* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        for (btCollisionObject* o : order_)
            if (o->isActive()) updateSingleAabb(o);
    }
    void saveKinematicState(btScalar dt) override {
        for (btCollisionObject* o : moving_) {
            btRigidBody* body = btRigidBody::upcast(o);
            if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(dt);
        }
    }

  private:
    void forget(btCollisionObject* o) {
        moving_.erase(std::remove(moving_.begin(), moving_.end(), o), moving_.end());
    }
    std::vector<btCollisionObject*> moving_, order_;
};

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

struct ColRec {
    Collider* c = nullptr;
    Transform* t = nullptr;  // the collider's object's (stable while the collider lives)
    Collider::Shape kind = Collider::Shape::Box;
    uint64_t seq = 0;
    bool trigger = false;
    bool character = false;
    uint32_t body = 0;         // index of the attached body record, 0: static
    bool attach_dirty = true;  // attachment to be (re)decided at the next sync
    // Pose cache: the object's world pose the Bullet objects were last set from, and the
    // transform's world stamp when it was read (kept next to what each step compares).
    uint64_t stamp = 0;
    Vector3 pos;
    Quaternion rot{0, 0, 0, 0};
    Vector3 scl;
    Vector3 center;  // the shape's local center the Bullet poses were last set with
    ShapeKey key;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> hull;  // mesh points kept for the hull shape
    btCollisionObject query;     // in the query world
    bool in_query = false;
    // The query object's box as the query world's broad phase takes it (shape box widened by
    // the contact threshold), current with `query`'s pose; the broad phase itself takes it
    // when a query needs it (`boxed` false until then).
    btVector3 box_min, box_max;
    bool boxed = true;
    btDbvtNode* trigger_leaf = nullptr;              // in the trigger tree, while a trigger
    std::unique_ptr<btCollisionObject> solid;        // static / character object in dynamics world
    btTransform local = btTransform::getIdentity();  // collider pose relative to its body's pose
    bool mover() const { return body != 0 || character; }
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    uint64_t seq = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<uint32_t> colliders;  // record indices, kept in seq order
    bool compound_dirty = true;
    bool direct = false;  // the body uses its one collider's shape, not the compound
    bool in_world = false;
    // Applied values.
    bool kinematic = false;
    float mass = -1, drag = -1, angular_drag = -1;
    bool gravity = true, freeze = false;
    // The object pose the body was last synced with (written back or read).
    Vector3 pos;
    Quaternion rot{0, 0, 0, 0};
};

struct Pair {
    uint32_t a, b;    // record indices; a is the trigger side (or the earlier of two)
    uint64_t sa, sb;  // their seqs (a record slot may be reused)
    uint64_t lo, hi;  // sort key
    bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    bool same(const Pair& o) const { return lo == o.lo && hi == o.hi; }
};

struct Physics::Impl {
    Engine& engine;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase dyn_broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld dyn{&dispatcher, &dyn_broadphase, &solver, &config};
    btNullPairCache null_pairs;
    btDbvtBroadphase query_broadphase{&null_pairs};
    btCollisionWorld query{&dispatcher, &query_broadphase, &config};

    std::vector<std::unique_ptr<ColRec>> cols{1};  // index 0 unused
    std::vector<uint32_t> free_cols;
    // Beside `cols`, one entry a record: what the per-sync walk compares of a collider that
    // neither physics nor a character mover moves, as the record last took it: its object's
    // world stamp and the shape fields. A still collider whose entry matches is left alone
    // without touching its record; a mismatch runs the record's full sync. Colliders that move
    // with a body or a character mover, and mesh colliders (a name and a point list), take the
    // full sync every time.
    struct Watch {
        ColRec* r = nullptr;
        const Collider* c = nullptr;
        const Transform* t = nullptr;
        uint64_t stamp = 0;
        Vector3 center;
        float a = 0, b = 0, d = 0;
        Collider::Shape kind = Collider::Shape::Box;
        bool trigger = false;  // isTrigger as last taken
        bool always = true;    // full sync on every walk
    };
    std::vector<Watch> watch{1};
    std::vector<std::unique_ptr<BodyRec>> bodies{1};
    std::vector<uint32_t> free_bodies;
    std::vector<uint32_t> movers;  // scratch
    uint64_t next_seq = 1;
    bool attach_dirty = false;
    bool bodies_changed = false;
    int64_t synced_frame = -1;
    double fixed_dt = 0.02;

    std::vector<Pair> pairs, scratch_pairs, exits, enters, stays;
    std::vector<uint32_t> candidates;
    // The trigger colliders' boxes, for the movers that are not triggers themselves: all they
    // can pair with is a trigger, and a town holds far more walls than volumes.
    btDbvt trigger_tree;
    // Records whose query object has moved since the broad phase last took its box, in the
    // order they moved. Ray casts, sweeps and overlap tests take them first; a step without
    // queries leaves the query world's tree alone.
    std::vector<uint32_t> unboxed;

    explicit Impl(Engine& e);
    ~Impl();
    ColRec* col(const Collider& c) {
        uint32_t i = const_cast<Collider&>(c).physics_slot().index;
        return i ? cols[i].get() : nullptr;
    }
    BodyRec* body_of(const Rigidbody& rb) {
        uint32_t i = const_cast<Rigidbody&>(rb).physics_slot().index;
        return i ? bodies[i].get() : nullptr;
    }
    bool live(uint32_t i, uint64_t seq) const {
        return i < cols.size() && cols[i] && cols[i]->seq == seq;
    }

    // --- Shapes ----------------------------------------------------------------------------
    ShapeKey key_of(const Collider& c, Vector3 scale);
    static btScalar pos_or(float v, float min = 0.001f) {
        return std::isfinite(v) && v > min ? v : min;
    }

    static std::unique_ptr<btCollisionShape> capsule(int axis, float r, float h);
    static btVector3 half(Vector3 h) { return {pos_or(h.x), pos_or(h.y), pos_or(h.z)}; }

    void make_shape(ColRec& r, Vector3 scale);
    // Called for every collider on each sync: defined here to be inlined there.
    static Vector3 local_center_of(const Collider& c) {
        switch (c.shape()) {
            case Collider::Shape::Box:
                return static_cast<const BoxCollider&>(c).center;
            case Collider::Shape::Sphere:
                return static_cast<const SphereCollider&>(c).center;
            case Collider::Shape::Capsule:
                return static_cast<const CapsuleCollider&>(c).center;
            case Collider::Shape::Wheel:
                return static_cast<const WheelCollider&>(c).center;
            case Collider::Shape::Character:
                return static_cast<const CharacterController&>(c).center;
            case Collider::Shape::Mesh:
                return {};
        }
        return {};
    }
    static btTransform shape_pose(const ColRec& r, Vector3 pos, Quaternion rot, Vector3 scale) {
        Vector3 center = r.c->shape() == Collider::Shape::Mesh ? Vector3{} : local_center_of(*r.c);
        Vector3 origin = pos + rot * Vector3::Scale(center, scale);
        btQuaternion q = r.character ? btQuaternion::getIdentity() : bt(rot);
        return btTransform(q, bt(origin));
    }

    // --- Registration ----------------------------------------------------------------------
    void add_collider(Collider& c);
    void drop_pairs(uint32_t i);
    void remove_collider(Collider& c);
    void add_body(Rigidbody& rb);
    void remove_body(Rigidbody& rb);
    void detach(uint32_t i);
    void attach(uint32_t i) {
        attach_record(i);
        take(i);
    }
    void attach_record(uint32_t i);

    // --- Bodies ----------------------------------------------------------------------------
    btTransform body_pose(const BodyRec& b) const { return btTransform(bt(b.rot), bt(b.pos)); }

    void rebuild_compound(BodyRec& b);
    void add_to_world(BodyRec& b);
    void apply_gravity(BodyRec& b);
    static float per_step_damping(float drag, double dt);
    void apply_params(BodyRec& b, bool force);

    // --- Sync: the world takes the objects' state -----------------------------------------
    static bool same_pose(const btTransform& a, const btTransform& b) {
        return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
               std::fabs(btFabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
    }
    static void take_box(ColRec& r);
    void place_in_trigger_tree(uint32_t i);
    void box_queries();
    void update_query_pose(ColRec& r, const btTransform& t);
    static bool same_shape(const ColRec& r, Vector3 scale);
    void take(uint32_t i);
    static bool unchanged(const Watch& w);
    bool sync_collider(uint32_t i);
    void sync();
    void write_back();

    // --- Trigger pairs ---------------------------------------------------------------------
    struct TriggerCollect : btDbvt::ICollide {
        std::vector<uint32_t>* out;
        void Process(const btDbvtNode* leaf) override {
            out->push_back(uint32_t(reinterpret_cast<uintptr_t>(leaf->data)));
        }
    };
    struct Collect : btBroadphaseAabbCallback {
        std::vector<uint32_t>* out;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            out->push_back(uint32_t(o->getUserIndex()));
            return true;
        }
    };
    bool narrow(ColRec& a, ColRec& b);

    // Box against box, as the dispatcher's box-box algorithm runs it but without a contact
    // manifold to fill and empty: its detector reports the contacts of touching boxes, each at a
    // distance <= 0 (a depth >= 0), and none for boxes apart, so a contact reported is the hit.
    struct AnyContact : btDiscreteCollisionDetectorInterface::Result {
        bool hit = false;
        void setShapeIdentifiersA(int, int) override {}
        void setShapeIdentifiersB(int, int) override {}
        void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
            if (depth <= 0) hit = true;
        }
    };
    static bool boxes_touch(const btBoxShape* a, const btBoxShape* b, const btTransform& ta,
                            const btTransform& tb);

    void find_pairs(std::vector<Pair>& out);
    void dispatch(const Pair& p, Engine::TriggerEvent e);
    void step(double dt);
    void sync_for_query() {
        if (synced_frame != engine.frame_count() || attach_dirty) sync();
        box_queries();
    }

    RaycastHit make_hit(uint32_t i, const btVector3& point, const btVector3& normal, float dist);
};

}  // namespace platform
