// Queries: ray casts, overlap tests and inside tests, in the query world.

#include "platform/physics/physics_impl.h"

namespace platform {

// Index i is a slot in cols. A collider attached to a body reports the body's object as
// gameObject, not its own, so a hit on a child collider leads to the object that moves. Body index
// 0 means static: rigidbody stays null and the collider's own object is given.
RaycastHit Physics::Impl::make_hit(uint32_t i, const btVector3& point, const btVector3& normal,
                                   float dist) {
    RaycastHit h;
    h.point = pv(point);
    h.normal = pv(normal);
    h.distance = dist;
    h.collider = cols[i]->c;
    h.rigidbody = cols[i]->body ? bodies[cols[i]->body]->rb : nullptr;
    h.gameObject = h.rigidbody ? &h.rigidbody->gameObject() : &h.collider->gameObject();
    return h;
}

namespace {
struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* skip = nullptr;
    SolidRay(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {
        // Bullet checks group against mask in both directions, so the ray needs a group that the
        // objects' own masks accept as well as a mask.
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
    // Written as !(maxDistance > 0) so that NaN is refused too. On this path hit keeps whatever
    // the caller had in it.
    if (dir == Vector3{} || !finite(origin) || !(maxDistance > 0)) return false;
    // The cap keeps the end point finite when maxDistance is infinite.
    float len = std::min(maxDistance, kMaxRay);
    // Runs the full sync only once per engine frame unless an attachment is dirty, so a transform
    // moved after that sync is not seen by this ray.
    impl_->sync_for_query();
    btVector3 from = bt(origin), to = bt(origin + dir * len);
    SolidRay cb(from, to);
    impl_->query.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    uint32_t i = uint32_t(cb.m_collisionObject->getUserIndex());
    // The fraction runs along the capped segment: with maxDistance 50, a fraction of 0.25 gives a
    // distance of 12.5.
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
    // Bullet gives the hits in no useful order. Keying on fraction, then seq, makes ties
    // repeatable: (0.5, 9), (0.5, 4), (0.2, 7) come out as seqs 7, 4, 9.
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
// Collects record indices, one per contact point, so an object touching at several points appears
// several times. The caller must set self before the test.
struct OverlapCollect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    std::vector<uint32_t> found;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet also reports points slightly apart, within its contact margin. Only touching (0)
        // or penetrating contacts count.
        if (cp.getDistance() > 0) return 0;
        // The probe can arrive on either side of the pair.
        const btCollisionObject* o =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        found.push_back(uint32_t(o->getUserIndex()));
        return 0;
    }
};
}  // namespace

static std::vector<Collider*> overlap(Physics::Impl& im, btCollisionShape& shape,
                                      const btTransform& pose, bool include_triggers) {
    im.sync_for_query();
    // The probe is never added to the query world, so it cannot find itself and needs no removal.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    OverlapCollect cb;
    cb.self = &probe;
    cb.m_collisionFilterGroup = kSolidGroup | kTriggerGroup;
    cb.m_collisionFilterMask = include_triggers ? (kSolidGroup | kTriggerGroup) : kSolidGroup;
    im.query.contactTest(&probe, cb);
    // Ordering by seq rather than slot index keeps results stable when slots are reused, and puts
    // repeats side by side for unique: slots 7, 3, 7 with seqs 12, 20, 12 become 7, 7, 3, then 7,
    // 3.
    std::sort(cb.found.begin(), cb.found.end(),
              [&](uint32_t x, uint32_t y) { return im.cols[x]->seq < im.cols[y]->seq; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    std::vector<Collider*> out;
    for (uint32_t i : cb.found)
        out.push_back(im.cols[i]->c);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, bool include_triggers) {
    // A zero, negative or NaN radius becomes 0.001, which makes the test nearly a point.
    btSphereShape s(Impl::pos_or(radius));
    return overlap(*impl_, s, btTransform(btQuaternion::getIdentity(), bt(center)),
                   include_triggers);
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation,
                                           bool include_triggers) {
    // Without vabs, a negative extent such as -2 would collapse to 0.001 instead of 2.
    btBoxShape s(Impl::half(vabs(halfExtents)));
    return overlap(*impl_, s, btTransform(bt(rotation), bt(center)), include_triggers);
}

bool Physics::Overlaps(const Collider& a, const Collider& b) {
    // Syncs on every call, so moves made earlier in the same frame count. The pair goes straight
    // to narrow, so the queued broad phase boxes can wait.
    impl_->sync();
    ColRec* ra = impl_->col(a);
    ColRec* rb = impl_->col(b);
    if (!ra || !rb || ra == rb) return false;
    return impl_->narrow(*ra, *rb);
}

// One accepted pair is enough: any collider under obj against any trigger under volume. Solid
// colliders under volume are ignored.
bool Physics::IsInside(const GameObject& obj, const GameObject& volume) {
    impl_->sync();
    auto mine = obj.GetComponentsInChildren<Collider>();
    auto theirs = volume.GetComponentsInChildren<Collider>();
    for (Collider* v : theirs) {
        ColRec* rv = impl_->col(*v);
        if (!rv || !v->isTrigger) continue;
        for (Collider* c : mine) {
            ColRec* rc = impl_->col(*c);
            // The two hierarchies may share colliders, and a collider must not count as inside
            // itself.
            if (!rc || rc == rv) continue;
            if (impl_->narrow(*rc, *rv)) return true;
        }
    }
    return false;
}

}  // namespace platform
