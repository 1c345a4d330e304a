// The worlds take the objects' state before a step or a query, and bodies write theirs back.

#include "platform/physics/physics_impl.h"

namespace platform {

// The box the query world's broad phase would take for the query object now.
void Physics::Impl::take_box(ColRec& r) {
    r.shape->getAabb(r.query.getWorldTransform(), r.box_min, r.box_max);
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold,
                           gContactBreakingThreshold);
    r.box_min -= margin;
    r.box_max += margin;
}

void Physics::Impl::place_in_trigger_tree(uint32_t i) {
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
void Physics::Impl::box_queries() {
    for (uint32_t i : unboxed) {
        ColRec* r = cols[i].get();
        if (!r || r->boxed) continue;
        r->boxed = true;
        query.updateSingleAabb(&r->query);
    }
    unboxed.clear();
}

void Physics::Impl::update_query_pose(ColRec& r, const btTransform& t) {
    r.query.setWorldTransform(t);
    take_box(r);
    if (r.trigger_leaf) {
        btDbvtVolume box = btDbvtVolume::FromMM(r.box_min, r.box_max);
        trigger_tree.update(r.trigger_leaf, box);
    }
    if (r.boxed) {
        r.boxed = false;
        unboxed.push_back(uint32_t(r.query.getUserIndex()));
    }
    if (r.solid) {
        r.solid->setWorldTransform(t);
        r.solid->setInterpolationWorldTransform(t);
        dyn.updateSingleAabb(r.solid.get());
    }
}

// Reads a collider's object pose; updates its shape and Bullet poses when they changed.
// Returns whether anything changed.
// Whether the collider's shape fields still match the shape built (cheap, every step).
bool Physics::Impl::same_shape(const ColRec& r, Vector3 scale) {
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
            if (m.points.empty()) return k.a == 0 && k.b == 0;
            return k.a == m.points.front().x && k.b == m.points.back().z;
        }
    }
    return false;
}

// The record's entry takes what the record was last synced with (not the collider's fields
// now: a field changed before the record took it must still differ from the entry).
void Physics::Impl::take(uint32_t i) {
    Watch& w = watch[i];
    ColRec& r = *cols[i];
    w.r = &r, w.c = r.c, w.t = r.t;
    w.stamp = r.stamp;
    w.kind = r.kind;
    w.trigger = r.trigger;
    w.center = r.center;
    w.a = r.key.a, w.b = r.key.b, w.d = r.key.c;
    w.always = r.mover() || r.kind == Collider::Shape::Mesh;
}

// Whether a still collider is as its entry says: same world stamp, same fields. Floats
// compare as the full sync compares them (a NaN never matches, so it is always looked at).
bool Physics::Impl::unchanged(const Watch& w) {
    if (w.t->world_stamp() != w.stamp || w.c->isTrigger != w.trigger) return false;
    const Collider& c = *w.c;
    switch (w.kind) {
        case Collider::Shape::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            return b.center == w.center && b.size.x == w.a && b.size.y == w.b && b.size.z == w.d;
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

bool Physics::Impl::sync_collider(uint32_t i) {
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
    if (!same_shape(r, s) && !(key_of(*r.c, s) == r.key)) {
        make_shape(r, s);
        shape_changed = true;
    }
    bool trig = r.c->isTrigger && !r.character;
    if (trig != r.trigger) {
        r.attach_dirty = true;
        attach_dirty = true;
    }
    r.stamp = stamp;
    const Vector3 center = local_center_of(*r.c);
    if (!shape_changed && p == r.pos && q == r.rot && s == r.scl && center == r.center)
        return false;
    r.pos = p, r.rot = q, r.scl = s, r.center = center;
    btTransform world = shape_pose(r, p, q, s);
    if (r.body) {
        if (BodyRec* b = bodies[r.body].get()) {
            if (shape_changed) {
                b->compound_dirty = true;
            } else if (!b->compound_dirty) {
                btTransform local = body_pose(*b).inverse() * world;
                if (!same_pose(local, r.local)) {
                    r.local = local;
                    if (!r.trigger && b->direct) {
                        b->compound_dirty = true;
                    } else if (!r.trigger && b->compound) {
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

void Physics::Impl::sync() {
    if (attach_dirty) {
        attach_dirty = false;
        for (uint32_t i = 1; i < cols.size(); ++i) {
            ColRec* r = cols[i].get();
            if (!r) continue;
            if (r->attach_dirty) {
                attach(i);
            } else if (bodies_changed && !r->character) {
                // A collider keeps its attachment unless the bodies around it changed.
                uint32_t want = 0;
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
            if (!sweep) b->body->setInterpolationWorldTransform(bt_pose);
            if (b->in_world) dyn.updateSingleAabb(b->body.get());
        }
        moved.swept = false;
    }
    // Colliders: poses, sizes, trigger flags. Most of a town never changes: a still
    // collider costs the compare of its entry with its object's stamp and its fields, and its
    // record is touched only when they differ.
    const uint32_t n = uint32_t(cols.size());
    for (uint32_t i = 1; i < n; ++i) {
        const Watch& w = watch[i];
        if (!w.r || (!w.always && unchanged(w))) continue;
        sync_collider(i);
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
        if (b->compound_dirty)
            rebuild_compound(*b);
        else
            apply_params(*b, false);
    }
    synced_frame = engine.frame_count();
}

// After the step: bodies write their pose back to their objects; their colliders follow.
void Physics::Impl::write_back() {
    for (uint32_t bi = 1; bi < bodies.size(); ++bi) {
        BodyRec* b = bodies[bi].get();
        if (!b || !b->in_world) continue;
        const btTransform& w = b->body->getWorldTransform();
        if (!b->kinematic) {
            Transform& t = b->rb->transform();
            t.set_position(pv(w.getOrigin()));
            t.set_rotation(pq(w.getRotation()));
            b->pos = t.position();
            b->rot = t.rotation();
        }
        for (uint32_t ci : b->colliders) {
            ColRec& r = *cols[ci];
            btTransform cw = w * r.local;
            if (!b->kinematic) {
                Transform& ct = r.c->transform();
                r.pos = ct.position(), r.rot = ct.rotation();
            }
            update_query_pose(r, cw);
        }
    }
}

}  // namespace platform
