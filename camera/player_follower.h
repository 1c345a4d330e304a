#pragma once
// A walking character that turns towards the player and walks after them while they are within
// range, and stands idle for good once it has come close.

#include <cstdint>
#include <string>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"
#include "platform/world/animation.h"

namespace game {

class PlayerFollower : public platform::Component {
  public:
    platform::Ref<platform::CharacterController> controller;  // fetched on start
    platform::Vector3 moveDirection;  // current velocity, world units per second
    float maxForwardSpeed = 6;        // walking velocity is 10 times this
    float gravity = 20;               // units per second squared
    std::string Idle;                 // clip shown while standing
    std::string Walk;                 // clip shown while walking
    platform::Ref<platform::GameObject> targetPlayer;
    int32_t followRange = 20;  // largest distance at which following starts
    bool isNear = false;       // set once close; never cleared

    template <class V>
    void fields(V& v) {
        v("maxForwardSpeed", maxForwardSpeed);
        v("gravity", gravity);
        v("Idle", Idle);
        v("Walk", Walk);
        v("targetPlayer", targetPlayer);
        v("followRange", followRange);
    }

    void Start() override;
    void FixedUpdate() override;
    void Lint(std::vector<std::string>& problems) const override;
};

}  // namespace game
