#pragma once
// Walker: how the scene moves a character. While active it walks its object through its
// waypoints and then towards its target object (either may be left empty), at `speed` on the
// ground, turning to face where it goes, and stops for good at the end of the way.
//
//   * The object carries a kinematic Rigidbody or a CharacterController, so that its arrival
//     in a trigger volume is a trigger pair (a load problem otherwise).
//   * With a CharacterController it moves through Move with collisions and falls with gravity;
//     with a kinematic body it slides in the horizontal plane at its own height.
//   * A point counts as reached when the walker stands within `arriveDistance` of it on the
//     ground plane (heights are ignored: a target's pivot may sit above or below the feet).
//   * A moving target is followed until it is reached.
//   * It walks in physics steps, so arrivals come in the same step order run after run.
//   * Each time it becomes active it first stands for `delay` seconds of scaled game time (a
//     character switched on behind a fade sets off once the screen has cleared).

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class Walker final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    std::vector<Ref<GameObject>> waypoints;  // walked in order
    Ref<GameObject> target;                  // walked to after the waypoints
    float speed = 1.5f;                      // units per second
    float turnSpeed = 360;                   // degrees per second; 0 turns at once
    float arriveDistance = 0.1f;
    float delay = 0;  // seconds it stands after becoming active, before it sets off

    template <class V>
    void fields(V& v) {
        v("waypoints", waypoints);
        v("target", target);
        v("speed", speed);
        v("turnSpeed", turnSpeed);
        v("arriveDistance", arriveDistance);
        v("delay", delay);
    }

    // Starts a new way: towards `goal` (after no waypoints); the walker walks again if it had
    // stopped.
    void WalkTo(GameObject* goal);
    // Starts a new way through `points` (then the target, if one is set).
    void WalkAlong(std::vector<Ref<GameObject>> points);

    // Walked to the end and stopped.
    bool arrived() const { return arrived_; }
    // Has somewhere to go and is not there yet.
    bool walking() const;
    // The point it heads for now (its own position when it has none).
    Vector3 heading_for() const;

    void OnEnable() override;
    void FixedUpdate() override;
    void CheckLoaded(std::vector<std::string>& problems) const override;

  private:
    // The next goal object still to reach, skipping empty waypoint entries; null at the end.
    GameObject* current_goal();
    void step(Vector3 goal, float dt);

    size_t next_ = 0;  // index into waypoints; waypoints.size() means the target is next
    bool arrived_ = false;
    double waiting_ = 0;  // of the delay, still to stand
};

}  // namespace platform
