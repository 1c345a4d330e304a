// Physics on Bullet: the component types, the worlds' setup and the fixed step (see
// physics_impl.h for the two worlds).

#include "platform/physics/physics_impl.h"

#include "platform/scene_io/register.h"

namespace platform {

PATROL_COMPONENT(BoxCollider, t) {}
PATROL_COMPONENT(SphereCollider, t) {}
PATROL_COMPONENT(CapsuleCollider, t) {}
PATROL_COMPONENT(MeshCollider, t) {}
PATROL_COMPONENT(WheelCollider, t) {}
PATROL_COMPONENT(Rigidbody, t) {}
PATROL_COMPONENT(CharacterController, t) {}

Physics::Impl::Impl(Engine& e) : engine(e) {
    query_broadphase.m_deferedcollide = true;
    dyn.setGravity(btVector3(0, -9.81f, 0));
    // Only active objects get their boxes refreshed by a step: bodies never sleep, and a
    // static or character object's box is refreshed where its pose is set (sync). A town
    // of a thousand still walls would otherwise be boxed again on every step.
    dyn.setForceUpdateAllAabbs(false);
}

Physics::Impl::~Impl() {
    for (auto& b : bodies)
        if (b && b->in_world) dyn.removeRigidBody(b->body.get());
    for (auto& c : cols) {
        if (!c) continue;
        if (c->in_query) query.removeCollisionObject(&c->query);
        if (c->solid) dyn.removeCollisionObject(c->solid.get());
    }
}

// One fixed step: the worlds take the objects' state, the dynamics world steps, bodies write
// their poses back, and trigger pairs are found and diffed with the last step's.
void Physics::Impl::step(double dt) {
    fixed_dt = dt;
    sync();
    dyn.stepSimulation(btScalar(dt), 0, btScalar(dt));
    write_back();
    find_pairs(scratch_pairs);
    // Diff with the previous step's sorted list; the new list becomes the state before any
    // handler runs, so a collider removed by a handler leaves it at once.
    exits.clear(), enters.clear(), stays.clear();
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
    pairs.swap(scratch_pairs);
    for (auto& p : exits)
        dispatch(p, Engine::TriggerEvent::Exit);
    for (auto& p : enters)
        dispatch(p, Engine::TriggerEvent::Enter);
    for (auto& p : stays)
        dispatch(p, Engine::TriggerEvent::Stay);
}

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

}  // namespace platform
