// Colliders: their Bullet shapes, joining and leaving the worlds, and the components' own
// answers (bounds, closest points, load checks).

#include "platform/physics/physics_impl.h"

#include "platform/services/log.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------

ShapeKey Physics::Impl::key_of(const Collider& c, Vector3 scale) {
    // Collects the inputs that make_shape reads. The fields a, b and c mean something different
    // for each kind, so the kind belongs to the key. The collider's center is left out because it
    // shifts the pose, not the shape.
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

std::unique_ptr<btCollisionShape> Physics::Impl::capsule(int axis, float r, float h) {
    r = float(pos_or(r));
    // Bullet wants the length of the straight middle part, while h is the total height with both
    // caps: radius 0.5 and height 2 leave 1. When the caps use up the height, a sphere is made
    // instead.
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

void Physics::Impl::make_shape(ColRec& r, Vector3 scale) {
    const Collider& c = *r.c;
    // Mirrored objects have negative scale, but Bullet's sizes must be positive.
    Vector3 s = vabs(scale);
    r.hull.clear();
    switch (c.shape()) {
        case Collider::Shape::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            r.shape = std::make_unique<btBoxShape>(half(Vector3::Scale(vabs(b.size), s) * 0.5f));
            break;
        }
        case Collider::Shape::Sphere: {
            auto& b = static_cast<const SphereCollider&>(c);
            // A sphere cannot be stretched, so the largest axis wins: radius 0.5 at scale (1,2,3)
            // becomes 1.5.
            r.shape = std::make_unique<btSphereShape>(pos_or(std::fabs(b.radius) * vmax(s)));
            break;
        }
        case Collider::Shape::Capsule: {
            auto& b = static_cast<const CapsuleCollider&>(c);
            // An out-of-range direction is reported by check_shape, yet still has to give a usable
            // shape here.
            int ax = std::clamp(b.direction, 0, 2);
            float along = ax == 0 ? s.x : ax == 1 ? s.y : s.z;
            // The radius follows the larger of the two axes across the capsule, the height follows
            // the axis along it.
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
                // Points take the signed scale, so a mirrored object gets a mirrored hull. Passing
                // false puts off the bounds update, which is then done once after the loop rather
                // than for each point.
                for (Vector3 p : m.points)
                    hull->addPoint(bt(Vector3::Scale(p, scale)), false);
                hull->recalcLocalAabb();
                // Bullet pads a hull by its margin, 0.04 by default; a smaller one keeps contacts
                // nearer to the given points.
                hull->setMargin(0.01f);
                r.shape = std::move(hull);
            } else if (m.mesh == "Sphere") {
                r.shape = std::make_unique<btSphereShape>(pos_or(0.5f * vmax(s)));
            } else if (m.mesh == "Capsule") {
                // The built-in capsule has radius 0.5 and total height 2 before scaling, the same
                // proportions that local_half_extents reports.
                r.shape = capsule(1, 0.5f * std::max(s.x, s.z), 2.0f * s.y);
            } else if (m.mesh == "Cylinder") {
                r.shape =
                    std::make_unique<btCylinderShape>(half({0.5f * s.x, 1.0f * s.y, 0.5f * s.z}));
            } else if (m.mesh == "Plane") {
                // A 10 by 10 slab at scale 1, with a fixed small thickness that ignores the y
                // scale, so the box has volume.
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
            // The axle is local X, so the radius scales with the two other axes and the width with
            // x.
            float rr = std::fabs(w.radius) * std::max(s.y, s.z);
            r.shape =
                std::make_unique<btCylinderShapeX>(half({std::fabs(w.width) * 0.5f * s.x, rr, rr}));
            break;
        }
        case Collider::Shape::Character: {
            auto& cc = static_cast<const CharacterController&>(c);
            r.shape =
                capsule(1, std::fabs(cc.radius) * std::max(s.x, s.z), std::fabs(cc.height) * s.y);
            break;
        }
    }
    // Stored from the signed scale as passed in, so the key describes exactly what this shape was
    // built from.
    r.key = key_of(c, scale);
    // Collision objects keep raw shape pointers and the old shape is gone by now, so both are
    // pointed at the new one. A body's compound also holds such a pointer; rebuild_compound is
    // what refreshes that.
    r.query.setCollisionShape(r.shape.get());
    if (r.solid) r.solid->setCollisionShape(r.shape.get());
}

// World transform of the collider's shape for an object pose.
// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

void Physics::Impl::add_collider(Collider& c) {
    // Index 0 means not registered, so adding twice does nothing and no real record may occupy
    // slot 0.
    if (c.physics_slot().index) return;
    uint32_t i;
    // Freed slots are reused before the arrays grow. cols and watch share their indices and must
    // grow together.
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
    // Slots are recycled, so an index says nothing about age. This counter records the
    // registration order that attach_record sorts by.
    r.seq = next_seq++;
    r.character = c.shape() == Collider::Shape::Character;
    // A character stays solid even when its trigger flag is set.
    r.trigger = c.isTrigger && !r.character;
    c.physics_slot().index = i;
    r.query.setUserIndex(int(i));
    // This object exists for queries, so it is static and asks for no contact response.
    r.query.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    r.query.forceActivationState(DISABLE_DEACTIVATION);
    Transform& t = c.transform();
    r.pos = t.position(), r.rot = t.rotation(), r.scl = t.lossyScale();
    r.stamp = t.world_stamp();
    r.center = local_center_of(c);
    make_shape(r, r.scl);
    r.query.setWorldTransform(shape_pose(r, r.pos, r.rot, r.scl));
    // Bullet computes the bounds from the object's shape and transform while adding it, so both
    // have to be in place before this call.
    query.addCollisionObject(&r.query, r.trigger ? kTriggerGroup : kSolidGroup, -1);
    r.in_query = true;
    take_box(r);
    place_in_trigger_tree(i);
    // Neither a body nor a static solid is assigned here; the flag leaves that to a later pass,
    // where attach_record chooses.
    attach_dirty = true;
    take(i);
}

void Physics::Impl::drop_pairs(uint32_t i) {
    // The collider may be on either side of a pair, so both are compared.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const Pair& p) { return p.a == i || p.b == i; }),
                pairs.end());
}

void Physics::Impl::remove_collider(Collider& c) {
    uint32_t i = c.physics_slot().index;
    if (!i) return;
    // Cleared first, so a second removal, as when OnDestroy follows OnDisable, returns at the
    // check above.
    c.physics_slot().index = 0;
    ColRec& r = *cols[i];
    // Taken off its body or the dynamics world while the record still exists; detach looks the
    // record up by index.
    detach(i);
    if (r.trigger_leaf) trigger_tree.remove(r.trigger_leaf);
    // The worlds hold raw pointers into the record, so it has to leave them before it is destroyed
    // below.
    if (r.in_query) query.removeCollisionObject(&r.query);
    if (r.solid) dyn.removeCollisionObject(r.solid.get());
    drop_pairs(i);  // leaves silently
    cols[i].reset();
    watch[i] = {};
    free_cols.push_back(i);
}

void Physics::Impl::add_body(Rigidbody& rb) {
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
    // Placeholder mass with no motion state and no shape. The body joins the dynamics world once
    // rebuild_compound finds a solid collider, and the real mass is applied there.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, nullptr);
    b.body = std::make_unique<btRigidBody>(info);
    // Negative for bodies and positive for colliders, so the sign of a Bullet object's user index
    // tells which array it refers to.
    b.body->setUserIndex(-int(i));
    b.body->forceActivationState(DISABLE_DEACTIVATION);
    Transform& t = rb.transform();
    b.pos = t.position(), b.rot = t.rotation();
    b.body->setWorldTransform(btTransform(bt(b.rot), bt(b.pos)));
    // Bullet derives a kinematic body's velocity from this earlier pose; left at its default, the
    // first step could see a jump from the origin.
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    // Takes over velocities set before the body existed, or those saved by remove_body when it was
    // last disabled.
    b.body->setLinearVelocity(bt(rb.pending_state().velocity));
    b.body->setAngularVelocity(bt(rb.pending_state().angular));
    // Colliders that are already registered may now belong to this body, so attachments have to be
    // worked out again.
    bodies_changed = attach_dirty = true;
}

void Physics::Impl::remove_body(Rigidbody& rb) {
    uint32_t i = rb.physics_slot().index;
    if (!i) return;
    rb.physics_slot().index = 0;
    BodyRec& b = *bodies[i];
    // Kept on the component, so disabling and re-enabling a body resumes its motion.
    rb.pending_state().velocity = pv(b.body->getLinearVelocity());
    rb.pending_state().angular = pv(b.body->getAngularVelocity());
    if (b.in_world) dyn.removeRigidBody(b.body.get());
    // The links are cut by hand because detach would erase from the list being walked. Each
    // collider is marked so it can find another owner or become a static solid.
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
void Physics::Impl::detach(uint32_t i) {
    ColRec& r = *cols[i];
    if (r.body) {
        BodyRec* b = bodies[r.body].get();
        if (b) {
            b->colliders.erase(std::remove(b->colliders.begin(), b->colliders.end(), i),
                               b->colliders.end());
            // Erasing the index does not change the Bullet shape; the flag asks for a rebuild
            // without this collider.
            b->compound_dirty = true;
        }
        r.body = 0;
    }
    if (r.solid) {
        // The dynamics world holds a raw pointer to this object, so it is removed before being
        // freed.
        dyn.removeCollisionObject(r.solid.get());
        r.solid.reset();
    }
}

// Decides again where a collider belongs: on the body of its nearest Rigidbody, in the dynamics
// world as its own solid, or, for a trigger without a body, in the query world alone. Detaching
// first makes repeated calls harmless, as the index is not inserted twice.
void Physics::Impl::attach_record(uint32_t i) {
    ColRec& r = *cols[i];
    r.attach_dirty = false;
    detach(i);
    // The flag may have changed since registration, so it is read again and the filter group is
    // patched on the existing broadphase entry.
    r.trigger = r.c->isTrigger && !r.character;
    r.query.getBroadphaseHandle()->m_collisionFilterGroup = r.trigger ? kTriggerGroup : kSolidGroup;
    place_in_trigger_tree(i);
    Rigidbody* rb = r.character ? nullptr : r.c->attachedRigidbody();
    BodyRec* b = rb ? body_of(*rb) : nullptr;
    if (b) {
        uint32_t bi = rb->physics_slot().index;
        r.body = bi;
        // Keeps the list in registration order, so the compound's children do not depend on
        // recycled slots. A collider in slot 3 with seq 9 goes after one in slot 5 with seq 7.
        auto at = std::lower_bound(b->colliders.begin(), b->colliders.end(), i,
                                   [&](uint32_t x, uint32_t) { return cols[x]->seq < r.seq; });
        b->colliders.insert(at, i);
        b->compound_dirty = true;
        return;
    }
    if (r.trigger) return;  // static triggers live in the query world only
    // A separate object from the query one, because a Bullet collision object holds a single
    // broadphase handle and so can be in just one world.
    r.solid = std::make_unique<btCollisionObject>();
    r.solid->setCollisionShape(r.shape.get());
    r.solid->setUserIndex(int(i));
    r.solid->setWorldTransform(r.query.getWorldTransform());
    if (r.character) {
        // Kinematic, so dynamic bodies are pushed by the character while the solver does not move
        // it.
        r.solid->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        r.solid->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        r.solid->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        r.solid->setActivationState(ISLAND_SLEEPING);  // as Bullet keeps static bodies
    }
    // Static solids skip other static ones, and characters skip static and kinematic ones. Move
    // handles a character's walls by sweeping, so the solver needs just its contacts with moving
    // bodies.
    dyn.addCollisionObject(
        r.solid.get(),
        r.character ? int(btBroadphaseProxy::KinematicFilter)
                    : int(btBroadphaseProxy::StaticFilter),
        r.character ? int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^
                          btBroadphaseProxy::KinematicFilter)
                    : int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
}

// ---------------------------------------------------------------------------------------------
// Collider
// ---------------------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object and climbs, so the nearest Rigidbody wins. Whether that
    // component is enabled is not checked.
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
            // The pose may have changed since the last sync, so the query object is refreshed
            // before its box is read.
            p->impl().sync_for_query();
            btVector3 mn, mx;
            r->shape->getAabb(r->query.getWorldTransform(), mn, mx);
            return {pv((mn + mx) * 0.5f), pv((mx - mn) * 0.5f)};
        }
    }
    // Not in the world (inactive): from the local box at the object's pose.
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    Vector3 h = Vector3::Scale(vabs(s), local_half_extents());
    Quaternion q = t.rotation();
    // Each half axis is rotated, made positive, and the three are summed to give the enclosing
    // box. Half sizes (1,1,1) turned 45 degrees about Y give about 1.41 in x and z and 1 in y.
    Vector3 ax = vabs(q * Vector3{h.x, 0, 0}), ay = vabs(q * Vector3{0, h.y, 0}),
            az = vabs(q * Vector3{0, 0, h.z});
    return {t.position() + q * Vector3::Scale(local_center(), s), ax + ay + az};
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
    const Transform& t = transform();
    if (shape() == Shape::Sphere) {
        auto& s = static_cast<const SphereCollider&>(*this);
        Vector3 c = t.TransformPoint(s.center);
        // The largest axis scales the radius, as in make_shape, so the answer fits the simulated
        // sphere.
        float r = std::fabs(s.radius) * vmax(vabs(t.lossyScale()));
        Vector3 d = p - c;
        // A point inside the sphere is its own closest point.
        return d.magnitude() <= r ? p : c + d.normalized() * r;
    }
    if (shape() == Shape::Box) {
        auto& b = static_cast<const BoxCollider&>(*this);
        // In the box's local space the closest point is a clamp on each axis; a point inside is
        // unchanged by it and comes back as itself.
        Vector3 l = t.InverseTransformPoint(p) - b.center;
        Vector3 h = vabs(b.size) * 0.5f;
        Vector3 q{std::clamp(l.x, -h.x, h.x), std::clamp(l.y, -h.y, h.y),
                  std::clamp(l.z, -h.z, h.z)};
        return t.TransformPoint(q + b.center);
    }
    // The remaining shapes answer from their world bounding box, so the result can lie off the
    // real surface.
    Bounds bb = bounds();
    Vector3 a = bb.min(), c = bb.max();
    return {std::clamp(p.x, a.x, c.x), std::clamp(p.y, a.y, c.y), std::clamp(p.z, a.z, c.z)};
}

void Collider::OnEnable() {
    physics(engine()).add(*this);
}
void Collider::OnDisable() {
    // No physics may be left when components go away, so it is looked up as a pointer and tested.
    if (Physics* p = engine().physics()) p->remove(*this);
}
void Collider::OnDestroy() {
    if (Physics* p = engine().physics()) p->remove(*this);
}
void Collider::CheckLoaded(std::vector<std::string>& problems) const {
    check_shape(problems);
}

void BoxCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_vector(problems, "size", size, true);
}
void SphereCollider::check_shape(std::vector<std::string>& problems) const {
    check_vector(problems, "center", center, false);
    check_positive(problems, "radius", radius);
}
Vector3 CapsuleCollider::local_half_extents() const {
    // Half the total height including the caps, but at least the radius, as a capsule that is too
    // short becomes a sphere.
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
    // Half the size of the points' bounding box. The points need not be centred on the origin, so
    // this goes together with local_center.
    if (!points.empty()) {
        Vector3 mn = points[0], mx = points[0];
        for (Vector3 p : points) {
            mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
            mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
        }
        return (mx - mn) * 0.5f;
    }
    // Unscaled sizes that match the shapes in make_shape, except that flat meshes report no
    // thickness.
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
    // Stops at the first bad point, so a broken list adds one message rather than one per point.
    for (Vector3 p : points)
        if (!finite(p)) {
            problems.push_back("field points: must be finite numbers");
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
    // Reach of the ray from the wheel's centre: the scaled radius, the unscaled suspension travel
    // and a little slack. Radius 0.35 and travel 0.2 at scale 1 give 0.56.
    float len =
        std::fabs(radius) * vmax(vabs(t.lossyScale())) + std::max(0.0f, suspensionDistance) + 0.01f;
    Rigidbody* own = attachedRigidbody();
    // The ray starts inside the wheel and may cross the vehicle's own parts, so all hits are
    // examined; the wheel itself and colliders on its own body do not count as ground.
    for (auto& h : p.RaycastAll(c, -t.up(), len)) {
        if (h.collider == this) continue;
        if (own && h.rigidbody == own) continue;
        return true;
    }
    return false;
}

}  // namespace platform
