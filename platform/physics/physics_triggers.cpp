// Trigger pairs: found each step from the movers' boxes, confirmed by the narrow phase,
// sorted, and dispatched as enter, stay and exit.

#include "platform/physics/physics_impl.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

namespace platform {

// Narrow phase for one pair: the dispatcher's contact algorithm for the two shapes (box-box,
// sphere-box, convex-convex...), the same one the dynamics world would run.
bool Physics::Impl::narrow(ColRec& a, ColRec& b) {
    const btCollisionShape* sa = a.query.getCollisionShape();
    const btCollisionShape* sb = b.query.getCollisionShape();
    // Two boxes skip the dispatcher altogether: boxes_touch needs only the shapes and transforms,
    // so no algorithm or manifold is set up for them.
    if (sa->getShapeType() == BOX_SHAPE_PROXYTYPE && sb->getShapeType() == BOX_SHAPE_PROXYTYPE)
        return boxes_touch(static_cast<const btBoxShape*>(sa), static_cast<const btBoxShape*>(sb),
                           a.query.getWorldTransform(), b.query.getWorldTransform());
    btCollisionObjectWrapper wa(nullptr, a.query.getCollisionShape(), &a.query,
                                a.query.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wb(nullptr, b.query.getCollisionShape(), &b.query,
                                b.query.getWorldTransform(), -1, -1);
    btCollisionAlgorithm* alg =
        dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!alg) return false;
    btManifoldResult result(&wa, &wb);
    alg->processCollision(&wa, &wb, query.getDispatchInfo(), &result);
    bool hit = false;
    // A manifold can also hold points where the shapes are near but still apart. Only a distance
    // of zero or less counts as touching: 0.01 is a gap, 0 and -0.01 are hits.
    if (btPersistentManifold* m = result.getPersistentManifold()) {
        for (int k = 0; k < m->getNumContacts() && !hit; ++k)
            if (m->getContactPoint(k).getDistance() <= 0) hit = true;
    }
    // The algorithm lives in memory owned by the dispatcher, so its destructor is called by hand
    // before that memory is given back. The contacts must be read before this point.
    alg->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(alg);
    return hit;
}

bool Physics::Impl::boxes_touch(const btBoxShape* a, const btBoxShape* b, const btTransform& ta,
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

void Physics::Impl::find_pairs(std::vector<Pair>& out) {
    out.clear();
    Collect cb;
    cb.out = &candidates;
    TriggerCollect tc;
    tc.out = &candidates;
    for (uint32_t i = 1; i < cols.size(); ++i) {
        ColRec* m = cols[i].get();
        if (!m || !m->mover() || !m->c->pairsWithTriggers) continue;
        candidates.clear();
        const btVector3 mn = m->box_min, mx = m->box_max;
        // A pair needs at least one trigger, so a mover that is not one searches only the trigger
        // tree. Both searches fill the same candidates list.
        if (m->trigger) {  // anything may pair with it
            box_queries();
            query_broadphase.aabbTest(mn, mx, cb);
        } else {
            trigger_tree.collideTV(trigger_tree.m_root, btDbvtVolume::FromMM(mn, mx), tc);
        }
        for (uint32_t j : candidates) {
            if (j == i) continue;
            ColRec* o = cols[j].get();
            if (!o || !o->c->pairsWithTriggers) continue;
            // The query tree's boxes are fattened: test the exact ones first.
            if (!TestAabbAgainstAabb2(mn, mx, o->box_min, o->box_max)) continue;
            if (!m->trigger && !o->trigger) continue;
            // Two movers find each other, and the pair is kept on the turn of the lower seq. With
            // seq 5 and 9, the turn of 5 keeps it and the turn of 9 skips it. A non-mover gets no
            // turn of its own, so its pair is kept whatever its seq.
            if (o->mover() && o->seq < m->seq) continue;  // found from the other side
            // The null test matters: two colliders without a body would otherwise compare equal
            // and be dropped.
            if (m->body && m->body == o->body) continue;  // one body's colliders
            if (!narrow(*m, *o)) continue;
            Pair p;
            // The trigger becomes a; between two triggers, the one with the lower seq does.
            bool m_first = m->trigger && (!o->trigger || m->seq < o->seq);
            p.a = m_first ? i : j, p.b = m_first ? j : i;
            p.sa = cols[p.a]->seq, p.sb = cols[p.b]->seq;
            p.lo = std::min(p.sa, p.sb), p.hi = std::max(p.sa, p.sb);
            out.push_back(p);
        }
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(
        std::unique(out.begin(), out.end(), [](const Pair& x, const Pair& y) { return x.same(y); }),
        out.end());
}

void Physics::Impl::dispatch(const Pair& p, Engine::TriggerEvent e) {
    if (!live(p.a, p.sa) || !live(p.b, p.sb)) return;
    Collider* a = cols[p.a]->c;
    Collider* b = cols[p.b]->c;
    engine.dispatch_trigger(a->gameObject(), e, *b);
    // The first event may have removed either collider, so both are checked again before the
    // pointers taken above are used.
    if (!live(p.a, p.sa) || !live(p.b, p.sb)) return;
    engine.dispatch_trigger(b->gameObject(), e, *a);
}

}  // namespace platform
