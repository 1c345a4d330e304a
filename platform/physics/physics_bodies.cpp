// Rigid bodies: their compounds, parameters and the component's forces and velocities.

#include "platform/physics/physics_impl.h"

namespace platform {

// Turns Rigidbody components and their colliders into Bullet bodies and carries forces and
// velocities across. A rebuild takes the body out of the dynamics world, gathers its non-trigger
// shapes in body space, then re-applies mass, damping, gravity and freeze before adding it again;
// a body without a solid shape stays out. BodyRec caches the last applied settings, so
// apply_params can touch just what changed. The component methods act on the live body when there
// is one, and velocities set without one wait in pending_ until add_body picks them up.
void Physics::Impl::rebuild_compound(BodyRec& b) {
    b.compound_dirty = false;
    if (b.in_world) {
        dyn.removeRigidBody(b.body.get());
        b.in_world = false;
    }
    auto compound = std::make_unique<btCompoundShape>(false);
    btTransform inv = body_pose(b).inverse();
    for (uint32_t ci : b.colliders) {
        ColRec& r = *cols[ci];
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
    b.body->setCollisionShape(use);
    // The body already points at its new shape here, so the previous compound can be released
    // without leaving it a dangling pointer.
    b.compound = std::move(compound);
    b.mass = -1;  // re-apply mass and inertia
    if (b.compound->getNumChildShapes() > 0) {
        apply_params(b, true);
        add_to_world(b);
    }
}

void Physics::Impl::add_to_world(BodyRec& b) {
    dyn.addRigidBody(b.body.get());
    b.in_world = true;
    // Bullet's addRigidBody may itself set the world gravity on a body, so the per-body choice has
    // to be applied after it.
    apply_gravity(b);
}

void Physics::Impl::apply_gravity(BodyRec& b) {
    if (b.gravity) {
        b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(dyn.getGravity());
    } else {
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(btVector3(0, 0, 0));
    }
}

float Physics::Impl::per_step_damping(float drag, double dt) {
    if (!(drag > 0) || dt <= 0) return 0;
    // Bullet scales velocity by pow(1 - damping, dt) each step, so the wanted per-step factor is
    // raised to 1/dt to cancel that. With drag 1 and dt 0.02 the factor is 1/1.02 = 0.980; its
    // 50th power is about 0.372, giving a damping of about 0.628.
    double per_step = 1.0 / (1.0 + drag * dt);
    return float(std::clamp(1.0 - std::pow(per_step, 1.0 / dt), 0.0, 1.0));
}

// Applies changed fields. `force` re-applies everything.
void Physics::Impl::apply_params(BodyRec& b, bool force) {
    Rigidbody& rb = *b.rb;
    bool kin = rb.isKinematic;
    // The clamped value is what gets cached and compared, so a mass of 0 is applied once as 0.0001
    // and does not look like a change on later calls.
    float mass = std::isfinite(rb.mass) && rb.mass > 1e-4f ? rb.mass : 1e-4f;
    bool switch_kin = kin != b.kinematic;
    if (force || switch_kin || mass != b.mass) {
        bool was = b.in_world;
        // Bullet chooses a body's collision filter from its static and kinematic flags at the
        // moment it is added, so changing them takes a removal and a re-add.
        if (was) dyn.removeRigidBody(b.body.get());
        btRigidBody& body = *b.body;
        if (kin) {
            body.setCollisionFlags(body.getCollisionFlags() |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            body.setCollisionFlags(body.getCollisionFlags() &
                                   ~btCollisionObject::CF_KINEMATIC_OBJECT);
            btVector3 inertia(0, 0, 0);
            // Inertia comes from the compound even when the body uses its single child directly.
            // Without solid shapes it stays zero, which Bullet takes as no response to torque.
            if (b.compound && b.compound->getNumChildShapes() > 0)
                b.compound->calculateLocalInertia(mass, inertia);
            body.setMassProps(mass, inertia);
            if (switch_kin) {  // released: moves again from rest
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
            }
        }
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
        // For a body outside the world the stored flag is enough, because add_to_world applies
        // gravity from it later.
        if (b.in_world) apply_gravity(b);
    }
    if (force || rb.freezeRotation != b.freeze) {
        b.freeze = rb.freezeRotation;
        b.body->setAngularFactor(b.freeze ? 0.0f : 1.0f);
        // A zero angular factor blocks new torque but leaves existing spin running, so the spin is
        // stopped separately.
        if (b.freeze) b.body->setAngularVelocity(btVector3(0, 0, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------

namespace {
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
    // One collider that resolves to this very body is enough. A child collider below a nearer
    // Rigidbody belongs to that one, and characters are skipped because attach_record gives them
    // no body.
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(true))
        if (c->shape() != Collider::Shape::Character && c->attachedRigidbody() == this) return;
    problems.push_back("a Rigidbody needs a collider on its object or on a child (none found)");
}

Vector3 Rigidbody::velocity() const {
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
    return b ? pv(b->body->getLinearVelocity()) : pending_.velocity;
}

// Non-finite values and kinematic components are ignored. Without a body the value is parked in
// pending_; a body still marked kinematic from its last applied settings drops it.
void Rigidbody::set_velocity(Vector3 v) {
    if (!finite(v) || isKinematic) return;
    Physics::Impl* im = impl_of(*this);
    BodyRec* b = im ? im->body_of(*this) : nullptr;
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
    // Same clamp as in apply_params, so the conversions below agree with the mass Bullet was
    // given.
    float m = std::isfinite(mass) && mass > 1e-4f ? mass : 1e-4f;
    switch (mode) {
        case ForceMode::Force:
            b->body->applyCentralForce(bt(f));
            break;
        case ForceMode::Acceleration:
            b->body->applyCentralForce(bt(f * m));
            break;
        case ForceMode::Impulse:
            // Written straight to the velocity, so velocity() shows it at once, while the force
            // modes accumulate until the next step. An impulse of 10 on mass 2 adds 5; a force of
            // 10 over a 0.02 step adds 0.1.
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
    // Bullet expects the lever arm as a world-space offset from the centre of mass, which is the
    // body's origin.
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
    transform().set_position(p);
    mark_swept();
}
void Rigidbody::MoveRotation(Quaternion q) {
    transform().set_rotation(q.normalized());
    mark_swept();
}
// Reads the pose back from the transform, so it has to run after the transform was set.
void Rigidbody::mark_swept() {
    pending_.swept = true;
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
    // A body that is missing or outside the world counts as asleep. Bodies are put in
    // DISABLE_DEACTIVATION, a state that isActive reports as awake.
    return !b || !b->in_world || !b->body->isActive();
}
void Rigidbody::WakeUp() {
    Physics::Impl* im = impl_of(*this);
    if (BodyRec* b = im ? im->body_of(*this) : nullptr) b->body->activate(true);
}

}  // namespace platform
