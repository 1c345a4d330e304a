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

#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/scene_io/register.h"
#include "platform/services/log.h"

namespace platform {

PATROL_COMPONENT(BoxCollider, t) {}
PATROL_COMPONENT(SphereCollider, t) {}
PATROL_COMPONENT(CapsuleCollider, t) {}
PATROL_COMPONENT(MeshCollider, t) {}
PATROL_COMPONENT(WheelCollider, t) {}
PATROL_COMPONENT(Rigidbody, t) {}
PATROL_COMPONENT(CharacterController, t) {}

namespace {

// Filter groups of the query world only; objects in the dynamics world use Bullet's own filters. A
// collider is in exactly one of the two, and attach_record moves it when its trigger flag changes.
constexpr int kSolidGroup = 1;
constexpr int kTriggerGroup = 2;
// Bullet takes a ray as two end points, so an infinite distance has to be cut to a finite length.
constexpr float kMaxRay = 1e5f;

btVector3 bt(Vector3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
// btScalar can be float or double depending on how Bullet is built, hence the casts.
Vector3 pv(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
Quaternion pq(const btQuaternion& q) {
    return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
Vector3 vabs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float vmax(Vector3 v) {
    return std::max(v.x, std::max(v.y, v.z));
}
// Gates values from game code: one NaN handed to a body would spread through the solver to
// whatever it touches.
bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Names that make_shape builds a shape for. known_shape() checks against this list and the load
// report prints it, so a new shape needs an entry here and a branch there.
const char* const kBuiltinMeshes[] = {"Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad"};

// The shape parameters that decide a collider's Bullet shape (compared each sync to rebuild
// the shape when game code changes a size).
struct ShapeKey {
    // The meaning of a to e depends on the kind; key_of fills them and same_shape must compare the
    // same fields in the same places. -1 matches no real kind.
    int kind = -1;
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    Vector3 scale;
    size_t points = 0;
    std::string mesh;
    bool operator==(const ShapeKey&) const = default;
};

// The dynamics world. Two of Bullet's walks over every collision object on each step, the box
// refresh of the awake objects and the kinematic bodies' pose keeping, go over the objects that
// can move instead: the rigid bodies and the character objects. The rest are static objects,
// which Bullet keeps asleep for good (nothing wakes a static object), so the walks skip them
// anyway; a town of a thousand walls no longer costs two walks over it on every step.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Rigid bodies arrive here too, since Bullet's addRigidBody ends in this virtual call. The
    // kinematic flag has to be set before an object is added: a plain object flagged later would
    // be missing from moving_.
    void addCollisionObject(btCollisionObject* o, int group, int mask) override {
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
        if (btRigidBody::upcast(o) || o->isKinematicObject()) moving_.push_back(o);
    }
    // Bullet's removeRigidBody does not go through the virtual removeCollisionObject, so both
    // removals must forget the object, or moving_ would keep a dangling pointer. Forgetting an
    // object twice does no harm.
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
        // moving_ is in the order of adding, but Bullet fills the gap of a removed object with its
        // last one, so the world's order can differ. Sorting a copy by array index restores it.
        // order_ is a member so that its memory is reused.
        order_ = moving_;
        std::sort(order_.begin(), order_.end(), [](btCollisionObject* a, btCollisionObject* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        for (btCollisionObject* o : order_)
            if (o->isActive()) updateSingleAabb(o);
    }
    // Only bodies have a kinematic state to save. Character objects are plain collision objects,
    // for which upcast returns null.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

struct ColRec {
    Collider* c = nullptr;
    Transform* t = nullptr;  // the collider's object's (stable while the collider lives)
    // Copied once at registration, so the per-step compares need no call on the collider.
    Collider::Shape kind = Collider::Shape::Box;
    // Unique and rising across colliders and bodies. It orders results by age and tells a record
    // from a later one in the same slot.
    uint64_t seq = 0;
    bool trigger = false;
    bool character = false;
    uint32_t body = 0;         // index of the attached body record, 0: static
    bool attach_dirty = true;  // attachment to be (re)decided at the next sync
    // Pose cache: the object's world pose the Bullet objects were last set from, and the
    // transform's world stamp when it was read (kept next to what each step compares).
    uint64_t stamp = 0;
    // Pose and scale as last read. The exact compare with them in sync_collider decides whether
    // anything has to move.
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
    // Starts true because adding the object to the query world gives the broad phase its first
    // box. False also means that the record is already listed in `unboxed`.
    bool boxed = true;
    btDbvtNode* trigger_leaf = nullptr;              // in the trigger tree, while a trigger
    std::unique_ptr<btCollisionObject> solid;        // static / character object in dynamics world
    // Kept for triggers too: they are not in the compound, yet write_back carries them along with
    // the body by this pose.
    btTransform local = btTransform::getIdentity();  // collider pose relative to its body's pose
    // Pairs are searched from movers only, so two colliders that stand still are not tested
    // against each other.
    bool mover() const { return body != 0 || character; }
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    uint64_t seq = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    // The order matters: the compound's children follow it, and sync_collider finds a child's
    // index by counting along it.
    std::vector<uint32_t> colliders;  // record indices, kept in seq order
    bool compound_dirty = true;
    bool direct = false;  // the body uses its one collider's shape, not the compound
    // False while the body has no solid collider; it then has no shape to simulate and write_back
    // leaves its object alone.
    bool in_world = false;
    // Applied values.
    bool kinematic = false;
    // -1 equals no valid setting, so the first compare applies the real one.
    float mass = -1, drag = -1, angular_drag = -1;
    bool gravity = true, freeze = false;
    // The object pose the body was last synced with (written back or read).
    Vector3 pos;
    // All zeros is no rotation, so it cannot equal a real one by chance.
    Quaternion rot{0, 0, 0, 0};
};

// Two colliders touching in this step. The sort key is built from sequence numbers, not slots, so
// a pair keeps its place from step to step and cannot be confused with a newcomer in a reused
// slot.
struct Pair {
    uint32_t a, b;    // record indices; a is the trigger side (or the earlier of two)
    uint64_t sa, sb;  // their seqs (a record slot may be reused)
    uint64_t lo, hi;  // sort key
    bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    bool same(const Pair& o) const { return lo == o.lo && hi == o.hi; }
};

// Holds all the Bullet state and the records that tie it to components. A component keeps only the
// index of its record. Changes from game code are gathered by dirty flags or found by comparing,
// and reach Bullet in sync(), which runs before each step and ahead of queries.
struct Physics::Impl {
    Engine& engine;
    // The declaration order matters: members are destroyed in reverse, so each world goes before
    // the broad phase, solver, dispatcher and configuration it points to.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase dyn_broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld dyn{&dispatcher, &dyn_broadphase, &solver, &config};
    // Must stand before query_broadphase, which keeps a pointer to it.
    btNullPairCache null_pairs;
    btDbvtBroadphase query_broadphase{&null_pairs};
    btCollisionWorld query{&dispatcher, &query_broadphase, &config};

    // Slot 0 stays empty so that index 0 in a component can mean not registered. Records are held
    // by pointer because Bullet and `watch` keep addresses into them, which must survive growth of
    // the vector.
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

    // All are members so that their memory is reused from step to step. `pairs` holds the state
    // after the last step, sorted; drop_pairs keeps it sorted because removal does not reorder.
    std::vector<Pair> pairs, scratch_pairs, exits, enters, stays;
    std::vector<uint32_t> candidates;
    // The trigger colliders' boxes, for the movers that are not triggers themselves: all they
    // can pair with is a trigger, and a town holds far more walls than volumes.
    btDbvt trigger_tree;
    // Records whose query object has moved since the broad phase last took its box, in the
    // order they moved. Ray casts, sweeps and overlap tests take them first; a step without
    // queries leaves the query world's tree alone.
    std::vector<uint32_t> unboxed;

    explicit Impl(Engine& e) : engine(e) {
        // Stops the tree from looking for overlaps whenever a box is added or moved. With a null
        // pair cache, whatever it found would be thrown away.
        query_broadphase.m_deferedcollide = true;
        dyn.setGravity(btVector3(0, -9.81f, 0));
        // Only active objects get their boxes refreshed by a step: bodies never sleep, and a
        // static or character object's box is refreshed where its pose is set (sync). A town
        // of a thousand still walls would otherwise be boxed again on every step.
        dyn.setForceUpdateAllAabbs(false);
    }
    // The worlds outlive the records, which are declared later and so destroyed first. Everything
    // is taken out here, or the worlds' destructors would walk over freed objects.
    ~Impl() {
        for (auto& b : bodies)
            if (b && b->in_world) dyn.removeRigidBody(b->body.get());
        for (auto& c : cols) {
            if (!c) continue;
            if (c->in_query) query.removeCollisionObject(&c->query);
            if (c->solid) dyn.removeCollisionObject(c->solid.get());
        }
    }

    // Null for a collider that is not registered, as when it is disabled. The cast is needed
    // because the slot is reached through a non-const accessor; nothing is changed.
    ColRec* col(const Collider& c) {
        uint32_t i = const_cast<Collider&>(c).physics_slot().index;
        return i ? cols[i].get() : nullptr;
    }
    BodyRec* body_of(const Rigidbody& rb) {
        uint32_t i = const_cast<Rigidbody&>(rb).physics_slot().index;
        return i ? bodies[i].get() : nullptr;
    }
    // The index alone is not enough: after a removal the slot can hold another collider, which the
    // sequence number gives away.
    bool live(uint32_t i, uint64_t seq) const {
        return i < cols.size() && cols[i] && cols[i]->seq == seq;
    }

    // --- Shapes ----------------------------------------------------------------------------
    ShapeKey key_of(const Collider& c, Vector3 scale) {
        ShapeKey k;
        k.kind = static_cast<int>(c.shape());
        k.scale = scale;
        switch (c.shape()) {
            case Collider::Shape::Box: {
                auto& b = static_cast<const BoxCollider&>(c);
                k.a = b.size.x, k.b = b.size.y, k.c = b.size.z;
                break;
            }
            case Collider::Shape::Sphere:
                k.a = static_cast<const SphereCollider&>(c).radius;
                break;
            case Collider::Shape::Capsule: {
                auto& s = static_cast<const CapsuleCollider&>(c);
                k.a = s.radius, k.b = s.height, k.c = float(s.direction);
                break;
            }
            // A point list is summed up by its length, its first x and its last z, so that
            // comparing keys does not walk the list.
            case Collider::Shape::Mesh: {
                auto& m = static_cast<const MeshCollider&>(c);
                k.mesh = m.mesh;
                k.points = m.points.size();
                if (!m.points.empty()) k.a = m.points.front().x, k.b = m.points.back().z;
                break;
            }
            case Collider::Shape::Wheel: {
                auto& w = static_cast<const WheelCollider&>(c);
                k.a = w.radius, k.b = w.width;
                break;
            }
            case Collider::Shape::Character: {
                auto& s = static_cast<const CharacterController&>(c);
                k.a = s.radius, k.b = s.height;
                break;
            }
        }
        return k;
    }

    // Zero, negative, infinite and NaN sizes all become the minimum, one thousandth of a unit by
    // default. Bullet thus gets a usable shape even from bad fields, which CheckLoaded reports
    // separately.
    static btScalar pos_or(float v, float min = 0.001f) {
        return std::isfinite(v) && v > min ? v : min;
    }

    // Takes the full height, caps included, while Bullet wants the distance between the cap
    // centres: radius 0.5 and height 2 leave 1. A height of no more than the diameter leaves
    // nothing between the caps, so a sphere is built.
    static std::unique_ptr<btCollisionShape> capsule(int axis, float r, float h) {
        r = float(pos_or(r));
        float mid = std::max(0.0f, h - 2 * r);
        if (mid <= 0.0001f) return std::make_unique<btSphereShape>(r);
        switch (axis) {
            case 0:
                return std::make_unique<btCapsuleShapeX>(r, mid);
            case 2:
                return std::make_unique<btCapsuleShapeZ>(r, mid);
            default:
                return std::make_unique<btCapsuleShape>(r, mid);
        }
    }
    static btVector3 half(Vector3 h) { return {pos_or(h.x), pos_or(h.y), pos_or(h.z)}; }

    void make_shape(ColRec& r, Vector3 scale) {
        const Collider& c = *r.c;
        // Sizes ignore the sign of the scale, as a mirrored box or sphere is as large as the plain
        // one. The point hull below keeps the sign, because mirroring changes its form.
        Vector3 s = vabs(scale);
        r.hull.clear();
        switch (c.shape()) {
            case Collider::Shape::Box: {
                auto& b = static_cast<const BoxCollider&>(c);
                r.shape =
                    std::make_unique<btBoxShape>(half(Vector3::Scale(vabs(b.size), s) * 0.5f));
                break;
            }
            case Collider::Shape::Sphere: {
                auto& b = static_cast<const SphereCollider&>(c);
                // A sphere cannot be squashed, so the largest axis scale applies to the whole:
                // radius 0.5 at scale (1, 3, 1) becomes 1.5.
                r.shape = std::make_unique<btSphereShape>(pos_or(std::fabs(b.radius) * vmax(s)));
                break;
            }
            case Collider::Shape::Capsule: {
                auto& b = static_cast<const CapsuleCollider&>(c);
                // A direction outside 0 to 2 is reported at load, but a shape still has to be
                // built, so it goes to the nearest axis.
                int ax = std::clamp(b.direction, 0, 2);
                float along = ax == 0 ? s.x : ax == 1 ? s.y : s.z;
                // The radius follows the larger of the two scales across the axis and the height
                // the scale along it. An upright capsule of radius 0.5 and height 2 at scale (2,
                // 3, 1) gets radius 1 and height 6.
                float across = ax == 0   ? std::max(s.y, s.z)
                               : ax == 1 ? std::max(s.x, s.z)
                                         : std::max(s.x, s.y);
                r.shape = capsule(ax, std::fabs(b.radius) * across, std::fabs(b.height) * along);
                break;
            }
            case Collider::Shape::Mesh: {
                auto& m = static_cast<const MeshCollider&>(c);
                if (!m.points.empty()) {
                    auto hull = std::make_unique<btConvexHullShape>();
                    for (Vector3 p : m.points)
                        hull->addPoint(bt(Vector3::Scale(p, scale)), false);
                    // The points were added without refreshing the hull's box, so it is computed
                    // once here instead of once a point.
                    hull->recalcLocalAabb();
                    hull->setMargin(0.01f);
                    r.shape = std::move(hull);
                } else if (m.mesh == "Sphere") {
                    r.shape = std::make_unique<btSphereShape>(pos_or(0.5f * vmax(s)));
                } else if (m.mesh == "Capsule") {
                    r.shape = capsule(1, 0.5f * std::max(s.x, s.z), 2.0f * s.y);
                } else if (m.mesh == "Cylinder") {
                    r.shape = std::make_unique<btCylinderShape>(
                        half({0.5f * s.x, 1.0f * s.y, 0.5f * s.z}));
                } else if (m.mesh == "Plane") {
                    r.shape = std::make_unique<btBoxShape>(half({5 * s.x, 0.005f, 5 * s.z}));
                } else if (m.mesh == "Quad") {
                    r.shape = std::make_unique<btBoxShape>(half({0.5f * s.x, 0.5f * s.y, 0.005f}));
                } else {  // "Cube", empty, and (reported at load) unknown names
                    r.shape = std::make_unique<btBoxShape>(half(s * 0.5f));
                }
                break;
            }
            case Collider::Shape::Wheel: {
                // The wheel is a cylinder along local X (the axle): btCylinderShapeX.
                auto& w = static_cast<const WheelCollider&>(c);
                float rr = std::fabs(w.radius) * std::max(s.y, s.z);
                r.shape = std::make_unique<btCylinderShapeX>(
                    half({std::fabs(w.width) * 0.5f * s.x, rr, rr}));
                break;
            }
            case Collider::Shape::Character: {
                auto& cc = static_cast<const CharacterController&>(c);
                r.shape = capsule(1, std::fabs(cc.radius) * std::max(s.x, s.z),
                                  std::fabs(cc.height) * s.y);
                break;
            }
        }
        r.key = key_of(c, scale);
        // The old shape was freed by the assignment above, so each object that used it must point
        // to the new one at once. A body's compound is not handled here: sync_collider marks it
        // for rebuilding.
        r.query.setCollisionShape(r.shape.get());
        if (r.solid) r.solid->setCollisionShape(r.shape.get());
    }

    // World transform of the collider's shape for an object pose.
    static btTransform shape_pose(const ColRec& r, Vector3 pos, Quaternion rot, Vector3 scale) {
        // Mesh shapes have no centre of their own; hull points already carry their offset from the
        // object's origin.
        Vector3 center = r.c->shape() == Collider::Shape::Mesh ? Vector3{} : local_center_of(*r.c);
        Vector3 origin = pos + rot * Vector3::Scale(center, scale);
        // Characters stay upright whatever way their object turns. The centre offset above still
        // turns with the object.
        btQuaternion q = r.character ? btQuaternion::getIdentity() : bt(rot);
        return btTransform(q, bt(origin));
    }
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

    // --- Registration ----------------------------------------------------------------------
    void add_collider(Collider& c) {
        // Registering twice does nothing, so the record and its index stay one to one.
        if (c.physics_slot().index) return;
        uint32_t i;
        // Slots of removed colliders are used first; only when there are none do `cols` and
        // `watch` grow, together, as both share the index.
        if (!free_cols.empty()) {
            i = free_cols.back();
            free_cols.pop_back();
        } else {
            i = uint32_t(cols.size());
            cols.emplace_back();
            watch.emplace_back();
        }
        cols[i] = std::make_unique<ColRec>();
        ColRec& r = *cols[i];
        r.c = &c;
        r.t = &c.transform();
        r.kind = c.shape();
        r.seq = next_seq++;
        r.character = c.shape() == Collider::Shape::Character;
        // A character is solid even if its trigger field is set. The same rule stands in
        // attach_record and sync_collider and has to match, or the flag would seem to change on
        // every sync.
        r.trigger = c.isTrigger && !r.character;
        c.physics_slot().index = i;
        // The way back from a Bullet object to its record: rays, sweeps and overlap tests all
        // report objects and read this index.
        r.query.setUserIndex(int(i));
        r.query.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
        r.query.forceActivationState(DISABLE_DEACTIVATION);
        Transform& t = c.transform();
        r.pos = t.position(), r.rot = t.rotation(), r.scl = t.lossyScale();
        r.stamp = t.world_stamp();
        r.center = local_center_of(c);
        // The shape and the pose must be set before the object joins the query world, which reads
        // its box on adding.
        make_shape(r, r.scl);
        r.query.setWorldTransform(shape_pose(r, r.pos, r.rot, r.scl));
        query.addCollisionObject(&r.query, r.trigger ? kTriggerGroup : kSolidGroup, -1);
        r.in_query = true;
        // The trigger tree takes its leaf from this box, so it has to be computed first.
        take_box(r);
        place_in_trigger_tree(i);
        // Attachment waits for the next sync, because a Rigidbody on the same object or a parent
        // may not be registered yet.
        attach_dirty = true;
        take(i);
    }

    void drop_pairs(uint32_t i) {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const Pair& p) { return p.a == i || p.b == i; }),
                    pairs.end());
    }

    void remove_collider(Collider& c) {
        uint32_t i = c.physics_slot().index;
        if (!i) return;
        // Cleared first, so that the second call, when OnDestroy follows OnDisable, returns at
        // once.
        c.physics_slot().index = 0;
        ColRec& r = *cols[i];
        // Needs the record alive: it takes the index off the body's list, marks the compound for
        // rebuilding and frees the solid object.
        detach(i);
        if (r.trigger_leaf) trigger_tree.remove(r.trigger_leaf);
        if (r.in_query) query.removeCollisionObject(&r.query);
        if (r.solid) dyn.removeCollisionObject(r.solid.get());
        drop_pairs(i);  // leaves silently
        cols[i].reset();
        // Empties the entry, so that sync's walk skips the slot and does not follow pointers to
        // the gone collider.
        watch[i] = {};
        free_cols.push_back(i);
    }

    void add_body(Rigidbody& rb) {
        if (rb.physics_slot().index) return;
        uint32_t i;
        if (!free_bodies.empty()) {
            i = free_bodies.back();
            free_bodies.pop_back();
        } else {
            i = uint32_t(bodies.size());
            bodies.emplace_back();
        }
        bodies[i] = std::make_unique<BodyRec>();
        BodyRec& b = *bodies[i];
        b.rb = &rb;
        b.seq = next_seq++;
        rb.physics_slot().index = i;
        // A mass of 1 only serves to create the body. The real mass, inertia and flags come with
        // rebuild_compound, and until then the body is in no world.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, nullptr);
        b.body = std::make_unique<btRigidBody>(info);
        // Bodies carry a negative index and collider objects a positive one, so the two kinds
        // cannot be mixed up.
        b.body->setUserIndex(-int(i));
        b.body->forceActivationState(DISABLE_DEACTIVATION);
        Transform& t = rb.transform();
        b.pos = t.position(), b.rot = t.rotation();
        b.body->setWorldTransform(btTransform(bt(b.rot), bt(b.pos)));
        // Equal poses mean no motion; a leftover difference would be read as speed for a kinematic
        // body.
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        // Velocities set while the body was unregistered, or saved by remove_body, take effect
        // here.
        b.body->setLinearVelocity(bt(rb.pending_state().velocity));
        b.body->setAngularVelocity(bt(rb.pending_state().angular));
        bodies_changed = attach_dirty = true;
    }

    void remove_body(Rigidbody& rb) {
        uint32_t i = rb.physics_slot().index;
        if (!i) return;
        rb.physics_slot().index = 0;
        BodyRec& b = *bodies[i];
        // Saved before the Bullet body goes, so that disabling and enabling again resumes the
        // motion. add_body reads them back.
        rb.pending_state().velocity = pv(b.body->getLinearVelocity());
        rb.pending_state().angular = pv(b.body->getAngularVelocity());
        if (b.in_world) dyn.removeRigidBody(b.body.get());
        // The colliders live on without the body. The next sync attaches each anew, to a body
        // further up or as a static object.
        for (uint32_t ci : b.colliders) {
            ColRec& r = *cols[ci];
            r.body = 0;
            r.attach_dirty = true;
        }
        bodies[i].reset();
        free_bodies.push_back(i);
        bodies_changed = attach_dirty = true;
    }

    // Takes a collider off its body or out of the dynamics world.
    void detach(uint32_t i) {
        ColRec& r = *cols[i];
        if (r.body) {
            BodyRec* b = bodies[r.body].get();
            if (b) {
                b->colliders.erase(std::remove(b->colliders.begin(), b->colliders.end(), i),
                                   b->colliders.end());
                b->compound_dirty = true;
            }
            r.body = 0;
        }
        if (r.solid) {
            dyn.removeCollisionObject(r.solid.get());
            r.solid.reset();
        }
    }

    // The entry is taken again because attaching can make the collider a mover or end that, which
    // decides whether the walk in sync may skip it.
    void attach(uint32_t i) {
        attach_record(i);
        take(i);
    }
    void attach_record(uint32_t i) {
        ColRec& r = *cols[i];
        r.attach_dirty = false;
        detach(i);
        r.trigger = r.c->isTrigger && !r.character;
        // Changed in place on the broad phase's proxy, which spares taking the object out of the
        // query world and adding it again.
        r.query.getBroadphaseHandle()->m_collisionFilterGroup =
            r.trigger ? kTriggerGroup : kSolidGroup;
        place_in_trigger_tree(i);
        Rigidbody* rb = r.character ? nullptr : r.c->attachedRigidbody();
        BodyRec* b = rb ? body_of(*rb) : nullptr;
        // A Rigidbody that is found but not registered, such as a disabled one, has no record; the
        // collider then counts as static.
        if (b) {
            uint32_t bi = rb->physics_slot().index;
            r.body = bi;
            // Inserts by sequence number instead of appending, since a collider attached later can
            // be older than those already there.
            auto at = std::lower_bound(b->colliders.begin(), b->colliders.end(), i,
                                       [&](uint32_t x, uint32_t) { return cols[x]->seq < r.seq; });
            b->colliders.insert(at, i);
            b->compound_dirty = true;
            return;
        }
        if (r.trigger) return;  // static triggers live in the query world only
        r.solid = std::make_unique<btCollisionObject>();
        r.solid->setCollisionShape(r.shape.get());
        r.solid->setUserIndex(int(i));
        r.solid->setWorldTransform(r.query.getWorldTransform());
        if (r.character) {
            // Set before the object is added below, as DynamicsWorld looks at the flag to decide
            // whether it can move.
            r.solid->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            r.solid->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            r.solid->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            r.solid->setActivationState(ISLAND_SLEEPING);  // as Bullet keeps static bodies
        }
        // Static objects ignore each other. Characters also ignore static and other kinematic
        // objects, since walls are met by the sweeps in Move; in this world they are there for
        // dynamic bodies to bump into.
        dyn.addCollisionObject(
            r.solid.get(),
            r.character ? int(btBroadphaseProxy::KinematicFilter)
                        : int(btBroadphaseProxy::StaticFilter),
            r.character ? int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^
                              btBroadphaseProxy::KinematicFilter)
                        : int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
    }

    // --- Bodies ----------------------------------------------------------------------------
    btTransform body_pose(const BodyRec& b) const { return btTransform(bt(b.rot), bt(b.pos)); }

    // Builds the body's shape anew from its attached colliders. The body leaves the world first,
    // so that Bullet drops the pairs and contacts made with the old shape.
    void rebuild_compound(BodyRec& b) {
        b.compound_dirty = false;
        if (b.in_world) {
            dyn.removeRigidBody(b.body.get());
            b.in_world = false;
        }
        auto compound = std::make_unique<btCompoundShape>(false);
        btTransform inv = body_pose(b).inverse();
        for (uint32_t ci : b.colliders) {
            ColRec& r = *cols[ci];
            // The collider's pose as seen from the body: with an unturned body at x = 10 and a
            // collider at x = 12, the local x is 2. Triggers get one as well but add no child.
            r.local = inv * shape_pose(r, r.pos, r.rot, r.scl);
            if (!r.trigger) compound->addChildShape(r.local, r.shape.get());
        }
        // One solid collider at the body's pivot: the body takes its shape itself (no compound
        // in the way of Bullet's box-box, sphere-box... algorithms).
        b.direct = false;
        btCollisionShape* use = compound.get();
        if (compound->getNumChildShapes() == 1 &&
            same_pose(compound->getChildTransform(0), btTransform::getIdentity())) {
            use = compound->getChildShape(0);
            b.direct = true;
        }
        // The body must switch to the new shape before the next line frees the old compound.
        // Moving the pointer leaves the address the same, so `use` stays valid.
        b.body->setCollisionShape(use);
        b.compound = std::move(compound);
        b.mass = -1;  // re-apply mass and inertia
        // Without a solid child there is nothing to simulate, so the body stays out of the world
        // and its object goes only where code puts it.
        if (b.compound->getNumChildShapes() > 0) {
            apply_params(b, true);
            add_to_world(b);
        }
    }

    // Gravity is set after joining, because Bullet's addRigidBody can overwrite the body's own
    // value.
    void add_to_world(BodyRec& b) {
        dyn.addRigidBody(b.body.get());
        b.in_world = true;
        apply_gravity(b);
    }

    // The flag matters as much as the value: without it, a later change of the world's gravity
    // would reach this body too. Bullet stores gravity as a force, so the mass has to be set
    // before this runs.
    void apply_gravity(BodyRec& b) {
        if (b.gravity) {
            b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(dyn.getGravity());
        } else {
            b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(btVector3(0, 0, 0));
        }
    }

    // Turns a drag per second into Bullet's damping. One step should divide the speed by 1 + drag
    // * dt, while Bullet multiplies it by (1 - damping) to the power dt, so the root is undone
    // here. Drag 1 at dt 0.02 gives damping of about 0.63, and a step keeps 1 / 1.02 of the speed.
    // Zero, negative or NaN drag means none.
    static float per_step_damping(float drag, double dt) {
        if (!(drag > 0) || dt <= 0) return 0;
        double per_step = 1.0 / (1.0 + drag * dt);
        return float(std::clamp(1.0 - std::pow(per_step, 1.0 / dt), 0.0, 1.0));
    }

    // Applies changed fields. `force` re-applies everything.
    void apply_params(BodyRec& b, bool force) {
        Rigidbody& rb = *b.rb;
        bool kin = rb.isKinematic;
        // Bullet takes a mass of 0 as immovable, so a dynamic body gets at least a tiny one.
        float mass = std::isfinite(rb.mass) && rb.mass > 1e-4f ? rb.mass : 1e-4f;
        bool switch_kin = kin != b.kinematic;
        if (force || switch_kin || mass != b.mass) {
            bool was = b.in_world;
            // Bullet picks a body's filter group and lists as it joins the world, from its mass
            // and flags. It is therefore taken out, changed and put back.
            if (was) dyn.removeRigidBody(b.body.get());
            btRigidBody& body = *b.body;
            if (kin) {
                body.setCollisionFlags(body.getCollisionFlags() |
                                       btCollisionObject::CF_KINEMATIC_OBJECT);
                // Zero mass makes the body immovable for the solver. Its velocity, which pushes
                // others, then comes from the poses that sync sets.
                body.setMassProps(0, btVector3(0, 0, 0));
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
            } else {
                body.setCollisionFlags(body.getCollisionFlags() &
                                       ~btCollisionObject::CF_KINEMATIC_OBJECT);
                btVector3 inertia(0, 0, 0);
                // Inertia comes from the compound even when the body uses its single child
                // directly; the child sits at the pivot, so the compound describes the same solid.
                if (b.compound && b.compound->getNumChildShapes() > 0)
                    b.compound->calculateLocalInertia(mass, inertia);
                body.setMassProps(mass, inertia);
                if (switch_kin) {  // released: moves again from rest
                    body.setLinearVelocity(btVector3(0, 0, 0));
                    body.setAngularVelocity(btVector3(0, 0, 0));
                }
            }
            // The world-space tensor depends on the inertia just set and would otherwise be stale
            // until the body next moves.
            body.updateInertiaTensor();
            body.clearForces();
            body.forceActivationState(DISABLE_DEACTIVATION);
            b.kinematic = kin;
            b.mass = mass;
            if (was) add_to_world(b);
        }
        if (force || rb.drag != b.drag || rb.angularDrag != b.angular_drag) {
            b.drag = rb.drag, b.angular_drag = rb.angularDrag;
            b.body->setDamping(per_step_damping(rb.drag, fixed_dt),
                               per_step_damping(rb.angularDrag, fixed_dt));
        }
        if (force || rb.useGravity != b.gravity) {
            b.gravity = rb.useGravity;
            if (b.in_world) apply_gravity(b);
        }
        if (force || rb.freezeRotation != b.freeze) {
            b.freeze = rb.freezeRotation;
            // The factor only blocks new turning, so the spin the body already has is stopped as
            // well.
            b.body->setAngularFactor(b.freeze ? 0.0f : 1.0f);
            if (b.freeze) b.body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }

    // --- Sync: the world takes the objects' state -----------------------------------------
    static bool same_pose(const btTransform& a, const btTransform& b) {
        return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
               std::fabs(btFabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
    }
    // The box the query world's broad phase would take for the query object now.
    static void take_box(ColRec& r) {
        r.shape->getAabb(r.query.getWorldTransform(), r.box_min, r.box_max);
        // Widened by the same margin that Bullet adds when it refreshes an object's box, so the
        // stored box and the broad phase's agree.
        const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold,
                               gContactBreakingThreshold);
        r.box_min -= margin;
        r.box_max += margin;
    }
    // Brings the tree in line with the trigger flag and does nothing if it already is. The leaf
    // stores the record's index, which TriggerCollect reads back.
    void place_in_trigger_tree(uint32_t i) {
        ColRec& r = *cols[i];
        if (r.trigger && !r.trigger_leaf) {
            r.trigger_leaf = trigger_tree.insert(btDbvtVolume::FromMM(r.box_min, r.box_max),
                                                 reinterpret_cast<void*>(uintptr_t(i)));
        } else if (!r.trigger && r.trigger_leaf) {
            trigger_tree.remove(r.trigger_leaf);
            r.trigger_leaf = nullptr;
        }
    }
    // The query world's broad phase takes the boxes of the query objects moved since.
    void box_queries() {
        for (uint32_t i : unboxed) {
            ColRec* r = cols[i].get();
            // The slot may have been emptied or reused since it was listed. A new record starts
            // out boxed and is skipped here.
            if (!r || r->boxed) continue;
            r->boxed = true;
            query.updateSingleAabb(&r->query);
        }
        unboxed.clear();
    }
    // The one place where a collider's Bullet objects move. It keeps the pose, the stored box, the
    // trigger tree and the solid object in step; setting a pose elsewhere would leave some of them
    // behind.
    void update_query_pose(ColRec& r, const btTransform& t) {
        r.query.setWorldTransform(t);
        take_box(r);
        if (r.trigger_leaf) {
            btDbvtVolume box = btDbvtVolume::FromMM(r.box_min, r.box_max);
            // Updated at once, not deferred like the query tree, because each step's pair search
            // reads this tree.
            trigger_tree.update(r.trigger_leaf, box);
        }
        // Listed only on the first move since the last query, so several steps without a query do
        // not grow the list.
        if (r.boxed) {
            r.boxed = false;
            unboxed.push_back(uint32_t(r.query.getUserIndex()));
        }
        if (r.solid) {
            r.solid->setWorldTransform(t);
            // Both poses are the same, so the object carries no motion from its old place to the
            // new one.
            r.solid->setInterpolationWorldTransform(t);
            dyn.updateSingleAabb(r.solid.get());
        }
    }

    // Reads a collider's object pose; updates its shape and Bullet poses when they changed.
    // Returns whether anything changed.
    // Whether the collider's shape fields still match the shape built (cheap, every step).
    static bool same_shape(const ColRec& r, Vector3 scale) {
        const ShapeKey& k = r.key;
        if (!(k.scale == scale)) return false;
        const Collider& c = *r.c;
        switch (r.kind) {
            case Collider::Shape::Box: {
                auto& b = static_cast<const BoxCollider&>(c);
                return k.a == b.size.x && k.b == b.size.y && k.c == b.size.z;
            }
            case Collider::Shape::Sphere:
                return k.a == static_cast<const SphereCollider&>(c).radius;
            case Collider::Shape::Capsule: {
                auto& s = static_cast<const CapsuleCollider&>(c);
                return k.a == s.radius && k.b == s.height && k.c == float(s.direction);
            }
            case Collider::Shape::Wheel: {
                auto& w = static_cast<const WheelCollider&>(c);
                return k.a == w.radius && k.b == w.width;
            }
            case Collider::Shape::Character: {
                auto& s = static_cast<const CharacterController&>(c);
                return k.a == s.radius && k.b == s.height;
            }
            case Collider::Shape::Mesh: {
                auto& m = static_cast<const MeshCollider&>(c);
                if (k.points != m.points.size() || k.mesh != m.mesh) return false;
                // key_of leaves a and b at 0 for a mesh without points.
                if (m.points.empty()) return k.a == 0 && k.b == 0;
                return k.a == m.points.front().x && k.b == m.points.back().z;
            }
        }
        return false;
    }

    // The record's entry takes what the record was last synced with (not the collider's fields
    // now: a field changed before the record took it must still differ from the entry).
    void take(uint32_t i) {
        Watch& w = watch[i];
        ColRec& r = *cols[i];
        w.r = &r, w.c = r.c, w.t = r.t;
        w.stamp = r.stamp;
        w.kind = r.kind;
        w.trigger = r.trigger;
        w.center = r.center;
        // The entry has no c: the key's third value is stored in d, and unchanged() compares it
        // there.
        w.a = r.key.a, w.b = r.key.b, w.d = r.key.c;
        // These skip unchanged(), which has no cases for meshes and characters.
        w.always = r.mover() || r.kind == Collider::Shape::Mesh;
    }
    // Whether a still collider is as its entry says: same world stamp, same fields. Floats
    // compare as the full sync compares them (a NaN never matches, so it is always looked at).
    static bool unchanged(const Watch& w) {
        // The stamp covers moves of the object, so for most colliders this line and a few floats
        // are the whole cost.
        if (w.t->world_stamp() != w.stamp || w.c->isTrigger != w.trigger) return false;
        const Collider& c = *w.c;
        switch (w.kind) {
            case Collider::Shape::Box: {
                auto& b = static_cast<const BoxCollider&>(c);
                return b.center == w.center && b.size.x == w.a && b.size.y == w.b &&
                       b.size.z == w.d;
            }
            case Collider::Shape::Sphere: {
                auto& s = static_cast<const SphereCollider&>(c);
                return s.center == w.center && s.radius == w.a;
            }
            case Collider::Shape::Capsule: {
                auto& s = static_cast<const CapsuleCollider&>(c);
                return s.center == w.center && s.radius == w.a && s.height == w.b &&
                       float(s.direction) == w.d;
            }
            case Collider::Shape::Wheel: {
                auto& s = static_cast<const WheelCollider&>(c);
                return s.center == w.center && s.radius == w.a && s.width == w.b;
            }
            default:
                return false;
        }
    }

    // Brings one collider up to date with its object and returns whether its pose or shape
    // changed. Changes of the trigger flag are only noted, because attaching alters lists that the
    // caller may be walking.
    bool sync_collider(uint32_t i) {
        ColRec& r = *cols[i];
        Transform& t = *r.t;
        const uint64_t stamp = t.world_stamp();
        if (stamp == r.stamp) {
            // The object has not moved since its pose was read: only the collider's own fields
            // can have changed.
            bool trig = r.c->isTrigger && !r.character;
            if (trig != r.trigger) {
                r.attach_dirty = true;
                attach_dirty = true;
            }
            // A size or centre edited in place does not touch the stamp, so those fields decide
            // whether the work below is needed.
            if (same_shape(r, r.scl) && local_center_of(*r.c) == r.center) return false;
        }
        Vector3 p, s;
        Quaternion q;
        if (!t.parent()) {  // a root: its local pose is its world pose
            p = t.localPosition(), q = t.localRotation(), s = t.localScale();
        } else {
            p = t.position(), q = t.rotation(), s = t.lossyScale();
        }
        bool shape_changed = false;
        // key_of copies the mesh name and so runs only after the cheap compare has failed.
        if (!same_shape(r, s) && !(key_of(*r.c, s) == r.key)) {
            make_shape(r, s);
            shape_changed = true;
        }
        bool trig = r.c->isTrigger && !r.character;
        if (trig != r.trigger) {
            r.attach_dirty = true;
            attach_dirty = true;
        }
        // Stored even if the next test returns early, so that an object set to the pose it already
        // had takes the short way next time.
        r.stamp = stamp;
        const Vector3 center = local_center_of(*r.c);
        if (!shape_changed && p == r.pos && q == r.rot && s == r.scl && center == r.center)
            return false;
        r.pos = p, r.rot = q, r.scl = s, r.center = center;
        btTransform world = shape_pose(r, p, q, s);
        if (r.body) {
            if (BodyRec* b = bodies[r.body].get()) {
                if (shape_changed) {
                    // The compound still points to the shape that make_shape has just freed, so it
                    // must be rebuilt before the next step. sync does that in its last loop.
                    b->compound_dirty = true;
                } else if (!b->compound_dirty) {
                    // When the body and its children move together, the relative pose stays the
                    // same and the compound is left alone. This relies on sync having taken the
                    // body's own pose first.
                    btTransform local = body_pose(*b).inverse() * world;
                    if (!same_pose(local, r.local)) {
                        r.local = local;
                        // A body using its one collider's shape directly has no place for an
                        // offset, so it needs a compound again.
                        if (!r.trigger && b->direct) {
                            b->compound_dirty = true;
                        } else if (!r.trigger && b->compound) {
                            // The compound holds only the solid colliders, in list order, so the
                            // index is the number of solid ones before this. With solid, trigger,
                            // solid, the last one is child 1.
                            int child = 0;
                            for (uint32_t ci : b->colliders) {
                                if (ci == i) break;
                                if (!cols[ci]->trigger) ++child;
                            }
                            if (child < b->compound->getNumChildShapes())
                                b->compound->updateChildTransform(child, local, true);
                        }
                    }
                }
            }
        }
        update_query_pose(r, world);
        return true;
    }

    // How many entries ahead the walk asks the processor to load, so that the data has arrived by
    // the time it is compared.
    static constexpr uint32_t kAhead = 8;
    // Carries the state of the components into both worlds. The order is fixed: attachments first,
    // then body poses, then colliders, whose local poses are measured from those bodies, and last
    // the compounds and parameters, which need both. Running it again with nothing changed leaves
    // the worlds as they were.
    void sync() {
        if (attach_dirty) {
            // Cleared before the walks, so that a flag raised by sync_collider further down is
            // still seen at the end.
            attach_dirty = false;
            for (uint32_t i = 1; i < cols.size(); ++i) {
                ColRec* r = cols[i].get();
                if (!r) continue;
                if (r->attach_dirty) {
                    attach(i);
                } else if (bodies_changed && !r->character) {
                    // A collider keeps its attachment unless the bodies around it changed.
                    uint32_t want = 0;
                    // 0 stands both for no body above and for one that is not registered, which
                    // matches what attach_record stores.
                    if (Rigidbody* rb = r->c->attachedRigidbody()) want = rb->physics_slot().index;
                    if (want != r->body) attach(i);
                }
            }
            bodies_changed = false;
        }
        // Bodies: fields, moves by code.
        for (uint32_t bi = 1; bi < bodies.size(); ++bi) {
            BodyRec* b = bodies[bi].get();
            if (!b) continue;
            Transform& t = b->rb->transform();
            Vector3 p = t.position();
            Quaternion q = t.rotation();
            detail::BodyState& moved = b->rb->pending_state();
            // Exact, because write_back stores what the transform returned after being set. Any
            // difference therefore means that code moved the object.
            if (!(p == b->pos) || !(q == b->rot)) {
                // A kinematic body keeps its previous interpolation pose only for a step's move
                // made through MovePosition / MoveRotation (and still where that left it):
                // Bullet derives its velocity from the two poses, so it pushes what it meets.
                // Any other move is a teleport, as a dynamic body's always is: a body placed
                // against another must not fling it with the speed of the jump.
                const bool sweep = b->kinematic && moved.swept && p == moved.swept_position &&
                                   q == moved.swept_rotation &&
                                   (p - b->pos).magnitude() <= Physics::kMaxSweepPerStep;
                b->pos = p, b->rot = q;
                btTransform bt_pose(bt(q), bt(p));
                b->body->setWorldTransform(bt_pose);
                // With the previous pose overwritten, Bullet sees no distance travelled and
                // derives no velocity.
                if (!sweep) b->body->setInterpolationWorldTransform(bt_pose);
                if (b->in_world) dyn.updateSingleAabb(b->body.get());
            }
            // A mark holds for one sync only, so an old MovePosition cannot turn a later jump into
            // a sweep.
            moved.swept = false;
        }
        // Colliders: poses, sizes, trigger flags. Most of a town never changes: a still
        // collider costs the compare of its entry with its object's stamp and its fields (asked
        // for ahead), and its record is touched only when they differ.
        const uint32_t n = uint32_t(cols.size());
        for (uint32_t i = 1; i < n; ++i) {
            if (i + kAhead < n) {
                const Watch& a = watch[i + kAhead];
                if (a.r) {
                    __builtin_prefetch(&a.c->isTrigger);
                    __builtin_prefetch(a.t);
                }
            }
            const Watch& w = watch[i];
            // An empty slot has no record. For the others, `always` is tested first, as
            // unchanged() would only answer false for some of them.
            if (!w.r || (!w.always && unchanged(w))) continue;
            sync_collider(i);
            // After the sync, so that the entry mirrors what the record now holds.
            take(i);
        }
        if (attach_dirty) {  // a trigger flag changed
            attach_dirty = false;
            for (uint32_t i = 1; i < cols.size(); ++i)
                if (cols[i] && cols[i]->attach_dirty) attach(i);
        }
        for (uint32_t bi = 1; bi < bodies.size(); ++bi) {
            BodyRec* b = bodies[bi].get();
            if (!b) continue;
            // A rebuild applies all parameters itself, so the compare of single fields is needed
            // only without one.
            if (b->compound_dirty)
                rebuild_compound(*b);
            else
                apply_params(*b, false);
        }
        synced_frame = engine.frame_count();
    }

    // After the step: bodies write their pose back to their objects; their colliders follow.
    void write_back() {
        for (uint32_t bi = 1; bi < bodies.size(); ++bi) {
            BodyRec* b = bodies[bi].get();
            if (!b || !b->in_world) continue;
            const btTransform& w = b->body->getWorldTransform();
            // A kinematic body follows its object and not the other way round, so its pose is not
            // written back.
            if (!b->kinematic) {
                Transform& t = b->rb->transform();
                t.set_position(pv(w.getOrigin()));
                t.set_rotation(pq(w.getRotation()));
                // Read back instead of kept from Bullet, because passing through a parent can
                // round the value, and sync would take the difference for a move by code.
                b->pos = t.position();
                b->rot = t.rotation();
            }
            for (uint32_t ci : b->colliders) {
                ColRec& r = *cols[ci];
                // The collider's world pose is the body's new pose times its fixed local one, so
                // nothing has to be worked out from the object.
                btTransform cw = w * r.local;
                if (!b->kinematic) {
                    Transform& ct = r.c->transform();
                    // Kept current so that the next sync, seeing a new stamp, finds the same pose
                    // and does no further work.
                    r.pos = ct.position(), r.rot = ct.rotation();
                }
                update_query_pose(r, cw);
            }
        }
    }

    // --- Trigger pairs ---------------------------------------------------------------------
    struct TriggerCollect : btDbvt::ICollide {
        std::vector<uint32_t>* out;
        void Process(const btDbvtNode* leaf) override {
            // The index itself is stored in the leaf's pointer field; it is no address.
            out->push_back(uint32_t(reinterpret_cast<uintptr_t>(leaf->data)));
        }
    };
    struct Collect : btBroadphaseAabbCallback {
        std::vector<uint32_t>* out;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            out->push_back(uint32_t(o->getUserIndex()));
            // True asks the broad phase to go on to the next overlap.
            return true;
        }
    };
    // Narrow phase for one pair: the dispatcher's contact algorithm for the two shapes (box-box,
    // sphere-box, convex-convex...), the same one the dynamics world would run.
    bool narrow(ColRec& a, ColRec& b) {
        const btCollisionShape* sa = a.query.getCollisionShape();
        const btCollisionShape* sb = b.query.getCollisionShape();
        // Box pairs take a shorter way to the same answer, without a manifold.
        if (sa->getShapeType() == BOX_SHAPE_PROXYTYPE && sb->getShapeType() == BOX_SHAPE_PROXYTYPE)
            return boxes_touch(static_cast<const btBoxShape*>(sa),
                               static_cast<const btBoxShape*>(sb), a.query.getWorldTransform(),
                               b.query.getWorldTransform());
        btCollisionObjectWrapper wa(nullptr, a.query.getCollisionShape(), &a.query,
                                    a.query.getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, b.query.getCollisionShape(), &b.query,
                                    b.query.getWorldTransform(), -1, -1);
        btCollisionAlgorithm* alg =
            dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        // No algorithm for the two shape types means no contact.
        if (!alg) return false;
        btManifoldResult result(&wa, &wb);
        alg->processCollision(&wa, &wb, query.getDispatchInfo(), &result);
        bool hit = false;
        if (btPersistentManifold* m = result.getPersistentManifold()) {
            // Bullet also keeps contacts of shapes that are merely close, with a positive
            // distance; only zero or less is touching.
            for (int k = 0; k < m->getNumContacts() && !hit; ++k)
                if (m->getContactPoint(k).getDistance() <= 0) hit = true;
        }
        // The algorithm lives in memory from the dispatcher's pool, so it is destroyed by hand and
        // the memory handed back. A plain delete would be wrong.
        alg->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(alg);
        return hit;
    }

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
                            const btTransform& tb) {
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
        input.m_transformA = ta;
        input.m_transformB = tb;
        btBoxBoxDetector detector(a, b);
        AnyContact result;
        detector.getClosestPoints(input, result, nullptr);
        return result.hit;
    }

    // Lists each touching pair that has at least one trigger and one mover, sorted and without
    // repeats. Cheap tests come first, so the narrow phase runs only for candidates that could
    // count.
    void find_pairs(std::vector<Pair>& out) {
        out.clear();
        Collect cb;
        cb.out = &candidates;
        TriggerCollect tc;
        tc.out = &candidates;
        for (uint32_t i = 1; i < cols.size(); ++i) {
            ColRec* m = cols[i].get();
            if (!m || !m->mover()) continue;
            candidates.clear();
            const btVector3 mn = m->box_min, mx = m->box_max;
            if (m->trigger) {  // anything may pair with it
                // Only a moving trigger needs the query world's tree, so its boxes are refreshed
                // here and not for every step. Further calls find the list empty.
                box_queries();
                query_broadphase.aabbTest(mn, mx, cb);
            } else {
                trigger_tree.collideTV(trigger_tree.m_root, btDbvtVolume::FromMM(mn, mx), tc);
            }
            for (uint32_t j : candidates) {
                if (j == i) continue;
                ColRec* o = cols[j].get();
                if (!o) continue;
                // The query tree's boxes are fattened: test the exact ones first.
                if (!TestAabbAgainstAabb2(mn, mx, o->box_min, o->box_max)) continue;
                // At least one side must be a trigger; contacts between solids are the dynamics
                // world's business.
                if (!m->trigger && !o->trigger) continue;
                // With two movers, each search would find the other, so the older one keeps the
                // pair.
                if (o->mover() && o->seq < m->seq) continue;  // found from the other side
                if (m->body && m->body == o->body) continue;  // one body's colliders
                if (!narrow(*m, *o)) continue;
                Pair p;
                // The trigger goes first; of two triggers, the older. A trigger with sequence 9
                // and a solid with 4 give a = the trigger, lo = 4 and hi = 9.
                bool m_first = m->trigger && (!o->trigger || m->seq < o->seq);
                p.a = m_first ? i : j, p.b = m_first ? j : i;
                p.sa = cols[p.a]->seq, p.sb = cols[p.b]->seq;
                p.lo = std::min(p.sa, p.sb), p.hi = std::max(p.sa, p.sb);
                out.push_back(p);
            }
        }
        // step() merges this list with the last one and needs both sorted. unique also relies on
        // equal pairs being neighbours.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end(),
                              [](const Pair& x, const Pair& y) { return x.same(y); }),
                  out.end());
    }

    void dispatch(const Pair& p, Engine::TriggerEvent e) {
        // A handler that ran earlier in the same step may have removed either collider, so the
        // pair is checked before its pointers are used.
        if (!live(p.a, p.sa) || !live(p.b, p.sb)) return;
        Collider* a = cols[p.a]->c;
        Collider* b = cols[p.b]->c;
        engine.dispatch_trigger(a->gameObject(), e, *b);
        // Checked again, because the handler just called may have destroyed one of the two.
        if (!live(p.a, p.sa) || !live(p.b, p.sb)) return;
        engine.dispatch_trigger(b->gameObject(), e, *a);
    }

    void step(double dt) {
        // Stored before sync, which works out damping from it.
        fixed_dt = dt;
        sync();
        // With 0 substeps Bullet advances by exactly dt in one step and keeps no leftover time;
        // pacing is left to the caller.
        dyn.stepSimulation(btScalar(dt), 0, btScalar(dt));
        write_back();
        find_pairs(scratch_pairs);
        // Diff with the previous step's sorted list; the new list becomes the state before any
        // handler runs, so a collider removed by a handler leaves it at once.
        exits.clear(), enters.clear(), stays.clear();
        // Walks both sorted lists together. Old {1-2, 1-5} against new {1-5, 3-4} gives exit 1-2,
        // stay 1-5 and enter 3-4.
        size_t i = 0, j = 0;
        while (i < pairs.size() || j < scratch_pairs.size()) {
            if (j == scratch_pairs.size() || (i < pairs.size() && pairs[i] < scratch_pairs[j])) {
                exits.push_back(pairs[i++]);
            } else if (i == pairs.size() || scratch_pairs[j] < pairs[i]) {
                enters.push_back(scratch_pairs[j++]);
            } else {
                stays.push_back(scratch_pairs[j]);
                ++i, ++j;
            }
        }
        // The three event lists are copies, so handlers may change `pairs` through remove_collider
        // while they are being walked.
        pairs.swap(scratch_pairs);
        // Exits come before enters, and enters before stays. A pair gets one kind of event a step,
        // so its first Stay comes one step after its Enter.
        for (auto& p : exits)
            dispatch(p, Engine::TriggerEvent::Exit);
        for (auto& p : enters)
            dispatch(p, Engine::TriggerEvent::Enter);
        for (auto& p : stays)
            dispatch(p, Engine::TriggerEvent::Stay);
    }

    // Syncs once a frame at most, unless an attachment is waiting. An object moved after that is
    // seen at its old place by later queries of the same frame; SyncTransforms forces a fresh
    // look.
    void sync_for_query() {
        if (synced_frame != engine.frame_count() || attach_dirty) sync();
        box_queries();
    }

    RaycastHit make_hit(uint32_t i, const btVector3& point, const btVector3& normal, float dist) {
        RaycastHit h;
        h.point = pv(point);
        h.normal = pv(normal);
        h.distance = dist;
        h.collider = cols[i]->c;
        // A hit on a body's collider names the body's object, even if the collider sits on a
        // child; `collider` still tells which part was hit.
        h.rigidbody = cols[i]->body ? bodies[cols[i]->body]->rb : nullptr;
        h.gameObject = h.rigidbody ? &h.rigidbody->gameObject() : &h.collider->gameObject();
        return h;
    }
};

// ---------------------------------------------------------------------------------------------
// Physics
// ---------------------------------------------------------------------------------------------

Physics& physics(Engine& engine) {
    // Created on first use. The constructor registers the new object with the engine, so the next
    // call finds it here.
    if (Physics* p = engine.physics()) return *p;
    auto p = std::make_shared<Physics>(engine);  // the engine owns it from here
    engine.keep(p);
    return *p;
}

Physics& physics() {
    return physics(Engine::current());
}

Physics::Physics(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(engine)) {
    impl_->fixed_dt = engine.fixedDeltaTime();
    engine.set_physics(this);
    engine.add_module(this);
}

// Does not touch the engine: it may be gone already (see physics(Engine&)).
Physics::~Physics() = default;

Vector3 Physics::gravity() const {
    return pv(impl_->dyn.getGravity());
}
void Physics::set_gravity(Vector3 g) {
    impl_->dyn.setGravity(bt(g));
    // Each body keeps its own gravity, so those in the world are set again. The others get the new
    // value when add_to_world runs for them.
    for (auto& b : impl_->bodies)
        if (b && b->in_world) impl_->apply_gravity(*b);
}

void Physics::add(Collider& c) {
    impl_->add_collider(c);
}
void Physics::remove(Collider& c) {
    impl_->remove_collider(c);
}
void Physics::add(Rigidbody& rb) {
    impl_->add_body(rb);
}
void Physics::remove(Rigidbody& rb) {
    impl_->remove_body(rb);
}

void Physics::physics_step(double fixed_dt) {
    impl_->step(fixed_dt);
}
void Physics::scene_unloading() {
    // Clearing the list means that the old scene's pairs get no Exit events in the next step.
    impl_->pairs.clear();
}
void Physics::SyncTransforms() {
    impl_->sync();
}

size_t Physics::collider_count() const {
    // Slot 0 and the slots of removed colliders are null and do not count.
    return size_t(std::count_if(impl_->cols.begin(), impl_->cols.end(),
                                [](auto& c) { return c != nullptr; }));
}
size_t Physics::body_count() const {
    return size_t(std::count_if(impl_->bodies.begin(), impl_->bodies.end(),
                                [](auto& b) { return b != nullptr; }));
}
size_t Physics::trigger_pair_count() const {
    return impl_->pairs.size();
}

namespace {
struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* skip = nullptr;
    SolidRay(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {
        m_collisionFilterGroup = kSolidGroup;
        m_collisionFilterMask = kSolidGroup;  // triggers never block rays
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == skip) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }
};
struct SolidRayAll : btCollisionWorld::AllHitsRayResultCallback {
    SolidRayAll(const btVector3& a, const btVector3& b) : AllHitsRayResultCallback(a, b) {
        m_collisionFilterGroup = kSolidGroup;
        m_collisionFilterMask = kSolidGroup;
    }
};
}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit) {
    Vector3 dir = direction.normalized();
    // A direction that is zero or NaN normalizes to zero, and the negated compare also rejects a
    // NaN distance. On false, `hit` is left as it was.
    if (dir == Vector3{} || !finite(origin) || !(maxDistance > 0)) return false;
    float len = std::min(maxDistance, kMaxRay);
    impl_->sync_for_query();
    btVector3 from = bt(origin), to = bt(origin + dir * len);
    SolidRay cb(from, to);
    impl_->query.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    uint32_t i = uint32_t(cb.m_collisionObject->getUserIndex());
    // Bullet reports a fraction of the ray: 0.2 of a length of 50 is a distance of 10.
    hit = impl_->make_hit(i, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                          float(cb.m_closestHitFraction) * len);
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !finite(origin) || !(maxDistance > 0)) return out;
    float len = std::min(maxDistance, kMaxRay);
    impl_->sync_for_query();
    btVector3 from = bt(origin), to = bt(origin + dir * len);
    SolidRayAll cb(from, to);
    impl_->query.rayTest(from, to, cb);
    // The sort key stands beside each hit. Equal distances fall back to the colliders' age, so the
    // order does not depend on how the tree was walked.
    std::vector<std::pair<std::pair<float, uint64_t>, RaycastHit>> hits;
    for (int k = 0; k < cb.m_collisionObjects.size(); ++k) {
        uint32_t i = uint32_t(cb.m_collisionObjects[k]->getUserIndex());
        float f = float(cb.m_hitFractions[k]);
        hits.push_back(
            {{f, impl_->cols[i]->seq},
             impl_->make_hit(i, cb.m_hitPointWorld[k], cb.m_hitNormalWorld[k], f * len)});
    }
    std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& h : hits)
        out.push_back(h.second);
    return out;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance) {
    return physics().Raycast(origin, direction, maxDistance, hit);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance) {
    RaycastHit h;
    return physics().Raycast(origin, direction, maxDistance, h);
}

namespace {
struct OverlapCollect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    std::vector<uint32_t> found;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Close but not touching shapes are reported with a positive distance and do not count.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the two objects in either order, so the one that is not the probe is
        // picked.
        const btCollisionObject* o =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        // An object touching at several points is added several times; overlap() removes the
        // repeats.
        found.push_back(uint32_t(o->getUserIndex()));
        return 0;
    }
};
}  // namespace

// Returns the colliders touching a shape, oldest first and each once.
static std::vector<Collider*> overlap(Physics::Impl& im, btCollisionShape& shape,
                                      const btTransform& pose, bool include_triggers) {
    im.sync_for_query();
    // The probe is a local object that is not added to the world, so it needs no cleaning up and
    // no other query can find it.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    OverlapCollect cb;
    cb.self = &probe;
    cb.m_collisionFilterGroup = kSolidGroup | kTriggerGroup;
    cb.m_collisionFilterMask = include_triggers ? (kSolidGroup | kTriggerGroup) : kSolidGroup;
    im.query.contactTest(&probe, cb);
    // Sequence numbers are unique, so this order also brings repeats of one index together for
    // unique.
    std::sort(cb.found.begin(), cb.found.end(),
              [&](uint32_t x, uint32_t y) { return im.cols[x]->seq < im.cols[y]->seq; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    std::vector<Collider*> out;
    for (uint32_t i : cb.found)
        out.push_back(im.cols[i]->c);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, bool include_triggers) {
    btSphereShape s(Impl::pos_or(radius));
    return overlap(*impl_, s, btTransform(btQuaternion::getIdentity(), bt(center)),
                   include_triggers);
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation,
                                           bool include_triggers) {
    btBoxShape s(Impl::half(vabs(halfExtents)));
    return overlap(*impl_, s, btTransform(bt(rotation), bt(center)), include_triggers);
}

bool Physics::Overlaps(const Collider& a, const Collider& b) {
    // A full sync, not the once-a-frame one, so moves made just before the call count. Only the
    // two poses are used, and the query tree need not be refreshed.
    impl_->sync();
    ColRec* ra = impl_->col(a);
    ColRec* rb = impl_->col(b);
    // An inactive collider has no record and overlaps nothing; a collider does not overlap itself.
    if (!ra || !rb || ra == rb) return false;
    return impl_->narrow(*ra, *rb);
}

// True as soon as a collider of `obj` touches a trigger under `volume`; it need not lie wholly
// within. Solid colliders under `volume` are ignored.
bool Physics::IsInside(const GameObject& obj, const GameObject& volume) {
    impl_->sync();
    auto mine = obj.GetComponentsInChildren<Collider>();
    auto theirs = volume.GetComponentsInChildren<Collider>();
    for (Collider* v : theirs) {
        ColRec* rv = impl_->col(*v);
        if (!rv || !v->isTrigger) continue;
        for (Collider* c : mine) {
            ColRec* rc = impl_->col(*c);
            if (!rc || rc == rv) continue;
            if (impl_->narrow(*rc, *rv)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Collider
// ---------------------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object and goes up, so the nearest body wins. It is looked up
    // each time, as parents can change, and a disabled body is found too.
    for (const Transform* t = &transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) return rb;
    }
    return nullptr;
}

Bounds Collider::bounds() const {
    Engine& e = engine();
    if (Physics* p = e.physics()) {
        if (ColRec* r = p->impl().col(*this)) {
            p->impl().sync_for_query();
            btVector3 mn, mx;
            r->shape->getAabb(r->query.getWorldTransform(), mn, mx);
            // Centre and half size, made from the two corners.
            return {pv((mn + mx) * 0.5f), pv((mx - mn) * 0.5f)};
        }
    }
    // Not in the world (inactive): from the local box at the object's pose.
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    Vector3 h = Vector3::Scale(vabs(s), local_half_extents());
    Quaternion q = t.rotation();
    // The world half size is the sum of the three turned half axes, taken without sign. A box of
    // half size 1 turned 45 degrees about y reaches 0.71 + 0.71 = 1.41 along x.
    Vector3 ax = vabs(q * Vector3{h.x, 0, 0}), ay = vabs(q * Vector3{0, h.y, 0}),
            az = vabs(q * Vector3{0, 0, h.z});
    return {t.position() + q * Vector3::Scale(local_center(), s), ax + ay + az};
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
    const Transform& t = transform();
    if (shape() == Shape::Sphere) {
        auto& s = static_cast<const SphereCollider&>(*this);
        Vector3 c = t.TransformPoint(s.center);
        float r = std::fabs(s.radius) * vmax(vabs(t.lossyScale()));
        Vector3 d = p - c;
        // A point inside is its own closest point. This also covers the centre, from which no
        // direction outward exists.
        return d.magnitude() <= r ? p : c + d.normalized() * r;
    }
    if (shape() == Shape::Box) {
        auto& b = static_cast<const BoxCollider&>(*this);
        // Clamping is done in the object's own space, where the box is aligned with the axes;
        // transforming back restores turn and scale.
        Vector3 l = t.InverseTransformPoint(p) - b.center;
        Vector3 h = vabs(b.size) * 0.5f;
        Vector3 q{std::clamp(l.x, -h.x, h.x), std::clamp(l.y, -h.y, h.y),
                  std::clamp(l.z, -h.z, h.z)};
        return t.TransformPoint(q + b.center);
    }
    // Other shapes answer with the closest point of their world box.
    Bounds bb = bounds();
    Vector3 a = bb.min(), c = bb.max();
    return {std::clamp(p.x, a.x, c.x), std::clamp(p.y, a.y, c.y), std::clamp(p.z, a.z, c.z)};
}

void Collider::OnEnable() {
    physics(engine()).add(*this);
}
void Collider::OnDisable() {
    // Asks for an existing physics only, so that shutting down does not create a new one.
    if (Physics* p = engine().physics()) p->remove(*this);
}
void Collider::OnDestroy() {
    if (Physics* p = engine().physics()) p->remove(*this);
}
void Collider::CheckLoaded(std::vector<std::string>& problems) const {
    check_shape(problems);
}

namespace {
// Zero passes despite the name; only negative, infinite and NaN values are reported.
void check_positive(std::vector<std::string>& problems, const char* name, float v) {
    if (!std::isfinite(v) || v < 0)
        problems.push_back(std::string("field ") + name + ": must be a finite number >= 0 (got " +
                           std::to_string(v) + ")");
}
void check_vector(std::vector<std::string>& problems, const char* name, Vector3 v, bool positive) {
    if (!finite(v) || (positive && (v.x < 0 || v.y < 0 || v.z < 0)))
        problems.push_back(std::string("field ") + name + ": must be finite" +
                           (positive ? " and >= 0" : ""));
}
}  // namespace

void BoxCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_vector(problems, "size", size, true);
}
void SphereCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_positive(problems, "radius", radius);
}
Vector3 CapsuleCollider::local_half_extents() const {
    // A height below the diameter counts as the diameter, the same sphere that capsule() builds.
    float r = std::fabs(radius), h = std::max(std::fabs(height) * 0.5f, r);
    return direction == 0 ? Vector3{h, r, r} : direction == 2 ? Vector3{r, r, h} : Vector3{r, h, r};
}
void CapsuleCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_positive(problems, "radius", radius);
    check_positive(problems, "height", height);
    if (direction < 0 || direction > 2)
        problems.push_back("unknown shape: capsule direction " + std::to_string(direction) +
                           " (0 = X, 1 = Y, 2 = Z)");
}

bool MeshCollider::known_shape() const {
    if (!points.empty()) return true;
    // An empty name is accepted because make_shape builds a cube for it.
    if (mesh.empty()) return true;
    return std::any_of(std::begin(kBuiltinMeshes), std::end(kBuiltinMeshes),
                       [&](const char* n) { return mesh == n; });
}
Vector3 MeshCollider::local_half_extents() const {
    if (!points.empty()) {
        Vector3 mn = points[0], mx = points[0];
        for (Vector3 p : points) {
            mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
            mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
        }
        return (mx - mn) * 0.5f;
    }
    // Matches the sizes in make_shape at scale 1, except that the flat shapes are given no
    // thickness here.
    if (mesh == "Plane") return {5, 0, 5};
    if (mesh == "Quad") return {0.5f, 0.5f, 0};
    if (mesh == "Capsule" || mesh == "Cylinder") return {0.5f, 1, 0.5f};
    return {0.5f, 0.5f, 0.5f};
}
Vector3 MeshCollider::local_center() const {
    if (points.empty()) return {};
    Vector3 mn = points[0], mx = points[0];
    for (Vector3 p : points) {
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    // The middle of the points' bounding box, not their average, so it fits the half extents
    // above.
    return (mn + mx) * 0.5f;
}
void MeshCollider::check_shape(std::vector<std::string>& problems) const {
    if (!known_shape()) {
        std::string known;
        for (const char* n : kBuiltinMeshes)
            known += std::string(known.empty() ? "" : ", ") + n;
        problems.push_back("unknown shape: mesh '" + mesh + "' (known: " + known +
                           ", or a list of points)");
    }
    for (Vector3 p : points)
        if (!finite(p)) {
            problems.push_back("field points: must be finite numbers");
            // One report is enough, however many points are bad.
            break;
        }
}

void WheelCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_positive(problems, "radius", radius);
    check_positive(problems, "width", width);
    check_positive(problems, "suspensionDistance", suspensionDistance);
}

bool WheelCollider::isGrounded() const {
    if (!isActiveAndEnabled()) return false;
    Physics& p = physics(engine());
    const Transform& t = transform();
    Vector3 c = t.TransformPoint(center);
    // The ray runs from the wheel's centre, so it has to cover the radius and the suspension
    // travel, plus a small slack: 0.5 and 0.2 give 0.71.
    float len =
        std::fabs(radius) * vmax(vabs(t.lossyScale())) + std::max(0.0f, suspensionDistance) + 0.01f;
    Rigidbody* own = attachedRigidbody();
    // All hits are needed, because the nearest can be the wheel itself or another part of the same
    // vehicle.
    for (auto& h : p.RaycastAll(c, -t.up(), len)) {
        if (h.collider == this) continue;
        // The test of `own` matters: without it a wheel with no body would skip static ground,
        // where both pointers are null.
        if (own && h.rigidbody == own) continue;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------

namespace {
// Null when the engine has no physics yet; unlike physics(), it does not create one.
Physics::Impl* impl_of(const Component& c) {
    Physics* p = c.gameObject().engine().physics();
    return p ? &p->impl() : nullptr;
}
}  // namespace

void Rigidbody::OnEnable() {
    physics(engine()).add(*this);
}
void Rigidbody::OnDisable() {
    if (Physics* p = engine().physics()) p->remove(*this);
}
void Rigidbody::OnDestroy() {
    if (Physics* p = engine().physics()) p->remove(*this);
}

void Rigidbody::CheckLoaded(std::vector<std::string>& problems) const {
    check_positive(problems, "mass", mass);
    check_positive(problems, "drag", drag);
    check_positive(problems, "angularDrag", angularDrag);
    // Inactive children count as well. The collider has to attach to this very body and not to one
    // nested below; a character does not attach to bodies, so it does not help.
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(true))
        if (c->shape() != Collider::Shape::Character && c->attachedRigidbody() == this) return;
    problems.push_back("a Rigidbody needs a collider on its object or on a child (none found)");
}

Vector3 Rigidbody::velocity() const {
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    // Without a record the stored value answers, and add_body later hands it to the real body.
    return b ? pv(b->body->getLinearVelocity()) : pending_.velocity;
}

void Rigidbody::set_velocity(Vector3 v) {
    if (!finite(v) || isKinematic) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    // Between a change of isKinematic and the sync that applies it, the record can still be
    // kinematic. The value is then dropped instead of stored.
    if (b && !b->kinematic)
        b->body->setLinearVelocity(bt(v));
    else if (!b)
        pending_.velocity = v;
}

Vector3 Rigidbody::angularVelocity() const {
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    return b ? pv(b->body->getAngularVelocity()) : pending_.angular;
}

void Rigidbody::set_angularVelocity(Vector3 w) {
    if (!finite(w) || isKinematic) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    if (b && !b->kinematic)
        b->body->setAngularVelocity(bt(w));
    else if (!b)
        pending_.angular = w;
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (!finite(f) || isKinematic) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    if (!b || b->kinematic) return;
    // The same floor as in apply_params, so that the factor matches the mass Bullet works with.
    float m = std::isfinite(mass) && mass > 1e-4f ? mass : 1e-4f;
    switch (mode) {
        case ForceMode::Force:
            // Forces add up until the next step and are then cleared; Bullet divides by the mass
            // itself. The two cases further down change the speed at once.
            b->body->applyCentralForce(bt(f));
            break;
        case ForceMode::Acceleration:
            b->body->applyCentralForce(bt(f * m));
            break;
        case ForceMode::Impulse:
            // An impulse of 10 on a mass of 2 adds a speed of 5.
            b->body->setLinearVelocity(b->body->getLinearVelocity() + bt(f / m));
            break;
        case ForceMode::VelocityChange:
            b->body->setLinearVelocity(b->body->getLinearVelocity() + bt(f));
            break;
    }
}

void Rigidbody::AddForceAtPosition(Vector3 f, Vector3 point, ForceMode mode) {
    if (!finite(f) || !finite(point) || isKinematic) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    if (!b || b->kinematic) return;
    // The arm from the body's origin to the point. A force off the origin also turns the body, the
    // more so the longer the arm.
    btVector3 rel = bt(point) - b->body->getWorldTransform().getOrigin();
    if (mode == ForceMode::Impulse)
        b->body->applyImpulse(bt(f), rel);
    else
        b->body->applyForce(bt(f), rel);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (!finite(torque) || isKinematic || freezeRotation) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    if (!b || b->kinematic) return;
    switch (mode) {
        case ForceMode::Force:
            b->body->applyTorque(bt(torque));
            break;
        case ForceMode::Acceleration: {
            btVector3 inertia = b->body->getLocalInertia();
            b->body->applyTorque(bt(torque) * inertia);
            break;
        }
        case ForceMode::Impulse:
            b->body->applyTorqueImpulse(bt(torque));
            break;
        case ForceMode::VelocityChange:
            b->body->setAngularVelocity(b->body->getAngularVelocity() + bt(torque));
            break;
    }
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!finite(p)) return;
    // The object moves at once; the body follows in the next sync, where the mark tells a
    // kinematic sweep from a jump.
    transform().set_position(p);
    mark_swept();
}
void Rigidbody::MoveRotation(Quaternion q) {
    transform().set_rotation(q.normalized());
    mark_swept();
}
void Rigidbody::mark_swept() {
    pending_.swept = true;
    // Read back after setting, because sync compares exactly and a parent's transform can round
    // the value.
    pending_.swept_position = transform().position();
    pending_.swept_rotation = transform().rotation();
}
Vector3 Rigidbody::position() const {
    return transform().position();
}
Quaternion Rigidbody::rotation() const {
    return transform().rotation();
}
bool Rigidbody::IsSleeping() const {
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    // A body that is unregistered or outside the world counts as asleep, as nothing moves it.
    return !b || !b->in_world || !b->body->isActive();
}
void Rigidbody::WakeUp() {
    Physics::Impl* im = impl_of(*this);
    if (BodyRec* b = im ? im->body_of(*this) : nullptr) b->body->activate(true);
}

// ---------------------------------------------------------------------------------------------
// CharacterController
// ---------------------------------------------------------------------------------------------

Vector3 CharacterController::local_half_extents() const {
    float r = std::fabs(radius);
    return {r, std::max(std::fabs(height) * 0.5f, r), r};
}

void CharacterController::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_positive(problems, "radius", radius);
    check_positive(problems, "height", height);
}

namespace {
// Closest solid hit of a sweep, ignoring the mover itself and surfaces it moves away from.
struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    btVector3 dir;
    Sweep(const btCollisionObject* s, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self(s), dir(to - from) {
        m_collisionFilterGroup = kSolidGroup;
        m_collisionFilterMask = kSolidGroup;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == self) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        // Bullet may give the normal in the hit object's space; it is turned into world space
        // before the comparison.
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // Without this a character resting against a wall would be stopped by it even when walking
        // away. Only the sign counts, so `dir` need not be of unit length.
        if (n.dot(dir) >= 0) return 1;  // moving away from it
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};
}  // namespace

// Moves by sweeping the shape through the query world and sliding along what it meets. Returns the
// sides touched; grounded_ and velocity_ are set on the way for later use.
int CharacterController::Move(Vector3 delta) {
    flags_ = None;
    if (!finite(delta)) return flags_;
    Transform& t = transform();
    float dt = engine().deltaTime();
    // Without a place in the world there is nothing to sweep, so the object just moves.
    if (!isActiveAndEnabled()) {
        t.set_position(t.position() + delta);
        velocity_ = dt > 0 ? delta / dt : Vector3{};
        return flags_;
    }
    Physics& ph = physics(engine());
    Physics::Impl& im = ph.impl();
    im.sync_for_query();
    ColRec* r = im.col(*this);
    if (!r) return flags_;
    auto* convex = dynamic_cast<btConvexShape*>(r->shape.get());
    Vector3 start = t.position();
    // The sweeps work with the shape's centre and the object with its origin; this offset is added
    // here and taken off again at the end.
    Vector3 offset = t.rotation() * Vector3::Scale(center, t.lossyScale());
    btVector3 pos = bt(start + offset);
    // A surface is ground if its normal leans no further than slopeLimit: 45 degrees asks for a
    // normal y of at least 0.707.
    float ground_cos = std::cos(std::clamp(slopeLimit, 0.0f, 90.0f) * 3.14159265f / 180.0f);
    // The gap kept to surfaces. It is not allowed to reach zero, or the next sweep would start in
    // contact.
    float skin = std::max(0.001f, skinWidth);
    btVector3 remaining = bt(delta);
    bool grounded = false;
    auto sweep = [&](const btVector3& from, const btVector3& to, btVector3& normal) -> btScalar {
        // A fraction of 1 means a free path; it is also the answer for a move too short to sweep.
        if (!convex || (to - from).length2() < 1e-12f) return 1;
        Sweep cb(&r->query, from, to);
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        im.query.convexSweepTest(convex, a, b, cb);
        if (!cb.hasHit()) return 1;
        normal = cb.m_hitNormalWorld;
        return cb.m_closestHitFraction;
    };
    // Each round ends at a surface and goes on with what is left of the move. Four rounds cover
    // floor, wall and corner and bound the work; a rest after that is dropped.
    for (int iter = 0; iter < 4 && remaining.length2() > 1e-10f; ++iter) {
        btVector3 normal;
        btScalar f = sweep(pos, pos + remaining, normal);
        if (f >= 1) {
            pos += remaining;
            break;
        }
        btScalar len = remaining.length();
        btVector3 dir = remaining / len;
        // Stops short by the skin: a hit halfway along a move of 1 with a skin of 0.08 travels
        // 0.42. If the surface is already nearer than that, it does not move back.
        btScalar travel = std::max(btScalar(0), f * len - skin);
        pos += dir * travel;
        if (normal.y() >= ground_cos) {
            flags_ |= Below;
            grounded = true;
        } else if (normal.y() <= -0.7f) {
            flags_ |= Above;
        } else {
            flags_ |= Sides;
        }
        remaining = dir * (len - travel);
        // Takes out the part that points into the surface. On a level floor a rest of (1, -1, 0)
        // becomes (1, 0, 0), a slide along it.
        remaining -= normal * remaining.dot(normal);
    }
    // A character standing still or walking level may meet no floor in its sweeps, since the skin
    // keeps it above. A short look down decides; it is left out on the way up, so that a jump is
    // not grounded again.
    if (!grounded && delta.y <= 0) {
        btVector3 normal;
        btScalar probe = skin + 0.01f;
        btScalar f = sweep(pos, pos - btVector3(0, probe, 0), normal);
        if (f < 1 && normal.y() >= ground_cos) grounded = true;
    }
    grounded_ = grounded;
    Vector3 end = pv(pos) - offset;
    t.set_position(end);
    // From the distance really covered, so pushing against a wall shows no speed into it.
    velocity_ = dt > 0 ? (end - start) / dt : Vector3{};
    // Moves the collider's own objects along at once, so later queries in this frame see the new
    // place without a full sync.
    im.sync_collider(physics_slot().index);
    return flags_;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = engine().deltaTime();
    // grounded_ comes from the last Move. On the ground the fall speed is 0, so the move is level
    // and the look down in Move keeps the contact; in the air it grows by gravity each call.
    if (grounded_)
        fall_speed_ = 0;
    else
        fall_speed_ += physics(engine()).gravity().y * dt;
    // The vertical part of `speed` is ignored: height is left to gravity alone.
    Move(Vector3{speed.x, fall_speed_, speed.z} * dt);
    return grounded_;
}

}  // namespace platform
