// Character movement: a capsule swept through the query world, sliding along what it hits.

#include "platform/physics/physics_impl.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// CharacterController
// ---------------------------------------------------------------------------------------------

Vector3 CharacterController::local_half_extents() const {
    // The half height is at least the radius, matching capsule(), which falls back to a sphere:
    // radius 0.5 with height 0.6 gives 0.5, not 0.3.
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
    // Full displacement of the sweep, not normalised; just the sign of its dot product with a
    // normal matters.
    btVector3 dir;
    Sweep(const btCollisionObject* s, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self(s), dir(to - from) {
        // Solid objects pass this filter and triggers do not, so a character walks through trigger
        // volumes.
        m_collisionFilterGroup = kSolidGroup;
        m_collisionFilterMask = kSolidGroup;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == self) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // Leaves the hit unrecorded, so it cannot shorten the sweep. Sliding along (1,0,0) on a
        // floor with normal (0,1,0) gives a dot product of 0, and the floor does not block the
        // slide.
        if (n.dot(dir) >= 0) return 1;  // moving away from it
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};
}  // namespace

int CharacterController::Move(Vector3 delta) {
    flags_ = None;
    if (!finite(delta)) return flags_;
    Transform& t = transform();
    float dt = engine().deltaTime();
    if (!isActiveAndEnabled()) {
        // A disabled controller is moved by the whole delta without collision tests.
        t.set_position(t.position() + delta);
        velocity_ = dt > 0 ? delta / dt : Vector3{};
        return flags_;
    }
    Physics& ph = physics(engine());
    Physics::Impl& im = ph.impl();
    // Other objects may have moved since the last query, so the query world is brought up to date
    // before sweeping.
    im.sync_for_query();
    ColRec* r = im.col(*this);
    if (!r) return flags_;
    auto* convex = dynamic_cast<btConvexShape*>(r->shape.get());
    Vector3 start = t.position();
    Vector3 offset = t.rotation() * Vector3::Scale(center, t.lossyScale());
    // The sweep works on the capsule's centre; the same offset is subtracted at the end to get
    // back to the object's position.
    btVector3 pos = bt(start + offset);
    float ground_cos = std::cos(std::clamp(slopeLimit, 0.0f, 90.0f) * 3.14159265f / 180.0f);
    float skin = std::max(0.001f, skinWidth);
    btVector3 remaining = bt(delta);
    bool grounded = false;
    auto sweep = [&](const btVector3& from, const btVector3& to, btVector3& normal) -> btScalar {
        // A fraction of 1 means the path is free. Steps shorter than a millionth of a unit are not
        // worth a sweep.
        if (!convex || (to - from).length2() < 1e-12f) return 1;
        Sweep cb(&r->query, from, to);
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        im.query.convexSweepTest(convex, a, b, cb);
        if (!cb.hasHit()) return 1;
        normal = cb.m_hitNormalWorld;
        return cb.m_closestHitFraction;
    };
    // Each pass moves up to a surface and slides the rest along it; four passes bound the work in
    // corners.
    for (int iter = 0; iter < 4 && remaining.length2() > 1e-10f; ++iter) {
        btVector3 normal;
        btScalar f = sweep(pos, pos + remaining, normal);
        if (f >= 1) {
            pos += remaining;
            break;
        }
        btScalar len = remaining.length();
        btVector3 dir = remaining / len;
        // Stops short of the surface by the skin width. For a length of 1, a hit at 0.5 and a skin
        // of 0.08, it travels 0.42 and 0.58 is left. The lower bound of 0 prevents backing off
        // when already closer than the skin.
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
        // Removes the part that points into the surface: (1,-1,0) against a floor normal of
        // (0,1,0) becomes (1,0,0).
        remaining -= normal * remaining.dot(normal);
    }
    // A level move does not hit the floor it hovers over, so a short downward probe, slightly
    // longer than the skin gap, looks for it. Upward moves skip this, so a jump does not count as
    // grounded.
    if (!grounded && delta.y <= 0) {
        btVector3 normal;
        btScalar probe = skin + 0.01f;
        btScalar f = sweep(pos, pos - btVector3(0, probe, 0), normal);
        if (f < 1 && normal.y() >= ground_cos) grounded = true;
    }
    grounded_ = grounded;
    Vector3 end = pv(pos) - offset;
    t.set_position(end);
    // Uses the distance really covered, so a character pushing against a wall reports no speed
    // into it.
    velocity_ = dt > 0 ? (end - start) / dt : Vector3{};
    im.sync_collider(physics_slot().index);
    return flags_;
}

// Ignores speed.y and keeps its own fall speed, reset when the previous Move ended grounded. With
// gravity -9.81 and dt 0.02 the first airborne call falls at -0.196. A grounded call passes a y
// delta of 0, which still allows the floor probe in Move.
bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = engine().deltaTime();
    if (grounded_)
        fall_speed_ = 0;
    else
        fall_speed_ += physics(engine()).gravity().y * dt;
    Move(Vector3{speed.x, fall_speed_, speed.z} * dt);
    return grounded_;
}

}  // namespace platform
