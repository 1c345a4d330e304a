/*
 * Walks a character after the player and stops it once close. Start fetches the controller and
 * loops the idle clip; each FixedUpdate then measures the distance and picks one of three cases:
 * follow, stand near, or do nothing. The velocity and the near flag carry over from tick to tick.
 */
#include "camera/player_follower.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"

using game::PlayerFollower;

PATROL_COMPONENT(PlayerFollower, t) {}

namespace game {

void PlayerFollower::Start() {
    controller = gameObject().GetComponent<platform::CharacterController>();
    if (auto* anim = gameObject().GetComponent<platform::Animation>()) {
        anim->clip = Idle;
        anim->wrapMode = platform::WrapMode::Loop;
        anim->Play();
    }
}

void PlayerFollower::FixedUpdate() {
    platform::GameObject* player = targetPlayer.get();
    if (!player) return;
    platform::Engine& e = engine();
    platform::Transform& self = transform();
    const float dt = e.deltaTime();
    const float d = platform::Vector3::Distance(player->transform().position(), self.position());
    e.log().write("Distance: " + platform::format_number(d));

    platform::Animation* anim = gameObject().GetComponent<platform::Animation>();
    // With followRange 20, a distance of 10 or 4 follows, and 3 sets isNear. After that 4 only
    // idles and 10 does nothing.
    if (d <= static_cast<float>(followRange) && d > 3 && !isNear) {
        // Follow: turn towards the player on the ground plane, walk forward while grounded,
        // and fall under gravity in any case.
        platform::Vector3 to_player = player->transform().position() - self.position();
        // Dropping the height difference keeps the character upright when the player stands higher
        // or lower.
        to_player.y = 0;
        const platform::Quaternion goal = platform::Quaternion::LookRotation(to_player);
        self.set_rotation(
            platform::Quaternion::Slerp(self.rotation(), goal, platform::mathf::Clamp01(dt * 10)));
        e.log().write("InSide Outer IF");
        platform::CharacterController* mover = controller.get();
        if (mover && mover->isGrounded()) {
            e.log().write("Inside Inner IF");
            moveDirection = self.forward() * 10.0f * maxForwardSpeed;
        }
        // While airborne the downward speed builds up over the ticks; on the ground the assignment
        // above replaces it first.
        moveDirection.y -= gravity * dt;
        if (mover) mover->Move(moveDirection * dt);
        if (anim) anim->clip = Walk;
    } else if (d <= 5) {
        isNear = true;
        if (anim) anim->clip = Idle;
    } else {
        return;
    }
    if (anim) {
        anim->wrapMode = platform::WrapMode::Once;
        anim->Play();
    }
}

void PlayerFollower::Lint(std::vector<std::string>& problems) const {
    if (!targetPlayer) problems.push_back("targetPlayer is not set");
}

}  // namespace game
