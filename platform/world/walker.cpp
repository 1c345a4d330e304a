/*
 * Each physics step, turns an object towards its current goal and moves it there over the ground.
 * The goal is found through next_, which runs over the waypoints and then stands for the target;
 * the two calls that start a new way reset it together with the arrival flag. The step loop
 * decides which points count as passed, and hands at most one move to whichever mover the object
 * has.
 */
#include "platform/world/walker.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace platform {

PATROL_COMPONENT(Walker, t) {}

namespace {
float flat_distance(Vector3 a, Vector3 b) {
    a.y = b.y = 0;
    return Vector3::Distance(a, b);
}
}  // namespace

// A delay still running is not cut short by a new way; a null goal makes the next walking step end
// it at once.
void Walker::WalkTo(GameObject* goal) {
    waypoints.clear();
    target = goal;
    next_ = 0;
    arrived_ = false;
}

void Walker::WalkAlong(std::vector<Ref<GameObject>> points) {
    waypoints = std::move(points);
    next_ = 0;
    arrived_ = false;
}

bool Walker::walking() const {
    return !arrived_ && const_cast<Walker*>(this)->current_goal() != nullptr;
}

Vector3 Walker::heading_for() const {
    GameObject* g = const_cast<Walker*>(this)->current_goal();
    return g ? g->transform().position() : transform().position();
}

// Moves next_ past empty entries for good, even when called through the const queries above.
GameObject* Walker::current_goal() {
    while (next_ < waypoints.size() && !waypoints[next_])
        ++next_;
    if (next_ < waypoints.size()) return waypoints[next_].get();
    return target.get();
}

void Walker::CheckLoaded(std::vector<std::string>& problems) const {
    auto* rb = gameObject().GetComponent<Rigidbody>();
    // A controller is enough by itself, so a body beside it is not checked.
    if (gameObject().GetComponent<CharacterController>()) return;
    if (!rb)
        problems.push_back(
            "a walker needs a kinematic Rigidbody or a CharacterController on its object");
    else if (!rb->isKinematic)
        problems.push_back("a walker's Rigidbody must be kinematic (physics would fight the walk)");
}

void Walker::OnEnable() {
    waiting_ = std::isfinite(delay) && delay > 0 ? delay : 0;
}

void Walker::FixedUpdate() {
    if (arrived_) return;
    float dt = engine().deltaTime();
    // The tolerance absorbs rounding: 0.1 s in steps of 0.02 s leaves about 4e-9 after five steps,
    // which would otherwise cost a sixth.
    if (waiting_ > 1e-6) {
        waiting_ -= dt;
        return;
    }
    float reach = std::isfinite(arriveDistance) && arriveDistance > 0 ? arriveDistance : 0.0f;
    // One move per step (a character mover's gravity counts once); points already within
    // reach are passed without moving, so waypoints lying close together cost no extra steps.
    bool moved = false;
    for (;;) {
        GameObject* goal = current_goal();
        if (!goal) {
            // A way with nothing on it (or whose goals are gone) ends where the walker stands.
            arrived_ = true;
            return;
        }
        Vector3 p = goal->transform().position();
        if (flat_distance(transform().position(), p) > reach + 1e-5f) {
            if (moved) return;
            step(p, dt);
            moved = true;
            // Looks again after the move, so that an arrival it brought about can count in this
            // same step.
            continue;
        }
        if (next_ < waypoints.size()) {
            ++next_;
            continue;
        }
        arrived_ = true;
        return;
    }
}

void Walker::step(Vector3 goal, float dt) {
    Transform& t = transform();
    Vector3 here = t.position();
    Vector3 to = goal - here;
    to.y = 0;
    float dist = to.magnitude();
    if (dist < 1e-6f) return;
    Vector3 dir = to / dist;

    // Face where it goes.
    Quaternion want = Quaternion::LookRotation(dir);
    bool instant = !(std::isfinite(turnSpeed) && turnSpeed > 0);
    t.set_rotation(instant ? want : Quaternion::RotateTowards(t.rotation(), want, turnSpeed * dt));

    float v = std::isfinite(speed) && speed > 0 ? speed : 0.0f;
    // With 0.01 left, speed 1.5 and a step of 0.02 s, len is 0.01 instead of 0.03, and the
    // controller is given 0.5 units per second.
    float len = std::fmin(v * dt, dist);  // never overshoot the point
    if (auto* cc = gameObject().GetComponent<CharacterController>();
        cc && cc->isActiveAndEnabled()) {
        // SimpleMove adds gravity and scales by the step time itself.
        cc->SimpleMove(dt > 0 ? dir * (len / dt) : Vector3{});
    } else if (auto* rb = gameObject().GetComponent<Rigidbody>()) {
        rb->MovePosition(here + dir * len);
    } else {
        t.set_position(here + dir * len);
    }
}

}  // namespace platform
