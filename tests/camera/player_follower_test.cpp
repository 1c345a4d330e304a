// Followers: the range that starts following, walking with gravity on the character mover, and
// standing idle for good once near.

#include <gtest/gtest.h>

#include <string>

#include "camera/player_follower.h"
#include "platform/physics/physics.h"
#include "platform/world/animation.h"
#include "tests/camera/camera_fixture.h"

namespace cameratest {
namespace {

using game::PlayerFollower;
using platform::GameObject;
using platform::Vector3;
using platform::WrapMode;

// SetUp makes the player first, since Follower hands it to the component as target. The raw
// pointers name objects owned by the engine, and follower_obj and anim are filled in only when
// Follower is called.
class FollowerTest : public EngineTest {
  protected:
    // Ground whose top is at y = `top`, spanning z from z0 to z1.
    void Ground(float top, float z0, float z1) {
        // The box is 1 thick and centred half a unit below its top. Ground(-30, 1, 60) thus has
        // its centre at y -30.5, z 30.5 and is 59 long.
        auto& g = make("Ground", {0, top - 0.5f, (z0 + z1) / 2});
        g.AddComponent<platform::BoxCollider>()->size = {20, 1, z1 - z0};
    }
    PlayerFollower* Follower(Vector3 at, bool mover = true, bool animation = true) {
        auto& o = make("Officer", at);
        if (mover) o.AddComponent<platform::CharacterController>()->center = {0, 1, 0};
        // Without an animation anim stays null, so tests that pass false must not read it.
        if (animation) anim = o.AddComponent<platform::Animation>();
        auto* f = o.AddComponent<PlayerFollower>();
        f->Idle = "idle";
        f->Walk = "walk";
        f->targetPlayer = player;
        follower_obj = &o;
        return f;
    }
    void SetUp() override { player = &make("Player"); }
    Vector3 pos() { return follower_obj->transform().position(); }
    float distance() { return Vector3::Distance(pos(), player->transform().position()); }

    GameObject* player = nullptr;
    GameObject* follower_obj = nullptr;
    platform::Animation* anim = nullptr;
};

TEST_F(FollowerTest, OutOfRangeNeitherMovesNorAnimates) {
    Ground(0, -50, 50);
    // At 25 the player is beyond the default range. The distance is still logged on each of the
    // ten frames, but nothing past the range test runs.
    player->transform().set_position({0, 0, 25});
    auto* f = Follower({0, 0, 0});
    frames(10);
    ExpectNear(pos(), {0, 0, 0});
    EXPECT_EQ(anim->clip, "idle");
    EXPECT_EQ(anim->wrapMode, WrapMode::Loop);
    EXPECT_EQ(anim->playCount(), 1) << "only the start's play";
    EXPECT_EQ(log().count("Distance: 25"), 10);
    EXPECT_FALSE(log().contains("InSide Outer IF"));
    EXPECT_FALSE(f->isNear);
}

TEST_F(FollowerTest, WithinRangeWalksThenStandsIdleForGood) {
    Ground(0, -50, 50);
    player->transform().set_position({0, 0, 10});
    auto* f = Follower({0, 0, 0});
    // On the first frame the mover has not moved yet and does not count as grounded, so only the
    // outer branch logs. The walking step follows on the second frame and covers 60 * 0.02 = 1.2
    // units.
    frames(1);
    EXPECT_TRUE(log().contains("Distance: 10"));
    EXPECT_EQ(log().count("InSide Outer IF"), 1);
    EXPECT_EQ(anim->clip, "walk");
    EXPECT_EQ(anim->wrapMode, WrapMode::Once);
    EXPECT_TRUE(anim->isPlaying());
    frames(1);
    EXPECT_EQ(log().count("Inside Inner IF"), 1) << "grounded after its first move";
    EXPECT_NEAR(pos().z, 1.2f, 0.05f) << "60 units per second";

    // Six steps of 1.2 reach z 7.2, which is 2.8 from the player and within the limit of 3, so ten
    // more frames are enough to arrive.
    frames(10);
    EXPECT_TRUE(f->isNear);
    EXPECT_LE(distance(), 3.0f);
    EXPECT_EQ(anim->clip, "idle");
    const int plays = anim->playCount();
    const Vector3 stood = pos();

    // The player walks away, within range: the follower stays where it is, saying nothing more.
    player->transform().set_position({0, 0, 15});
    // The player is now nearly 8 units away, a distance at which the follower walked before.
    // Unchanged log and play counts show that isNear stays set once reached.
    const int outer = log().count("InSide Outer IF");
    frames(20);
    ExpectNear(pos(), stood, 1e-3f);
    EXPECT_EQ(log().count("InSide Outer IF"), outer);
    EXPECT_EQ(anim->playCount(), plays);
}

TEST_F(FollowerTest, TurnsTowardsThePlayerOnTheGroundPlane) {
    Ground(0, -50, 50);
    // The player's height of 5 would tilt the follower upwards if the direction were not
    // flattened. Leaving out the mover keeps the position, and so the wanted direction, fixed
    // while it turns.
    player->transform().set_position({10, 5, 0});  // to the right, and higher up
    Follower({0, 0, 0}, /*mover=*/false);
    frames(30);
    Vector3 fwd = follower_obj->transform().forward();
    EXPECT_NEAR(fwd.x, 1, 1e-2f);
    EXPECT_NEAR(fwd.y, 0, 1e-4f) << "turned on the ground plane only";
}

TEST_F(FollowerTest, WalkingOffALedgeKeepsItsPaceAndFallsFasterEachStep) {
    Ground(0, -5, 1);
    Ground(-30, 1, 60);
    player->transform().set_position({0, -30, 15});
    auto* f = Follower({0, 0, 0}, true, false);
    // The player is about 33.5 units away, counting the drop of 30, and the default range already
    // excludes 25.
    f->followRange = 100;
    auto* mover = follower_obj->GetComponent<platform::CharacterController>();
    // Walk until off the ledge.
    for (int i = 0; i < 20 && (mover->isGrounded() || i < 2); ++i)
        frames(1);
    // The loop above forces two frames, because the mover is not grounded before its first move
    // and would end it at once. This check catches the case where twenty frames were not enough to
    // leave the ledge.
    ASSERT_FALSE(mover->isGrounded());
    float last_y = f->moveDirection.y;
    for (int i = 0; i < 5 && !mover->isGrounded(); ++i) {
        frames(1);
        // Gravity is 20 units per second squared, so each 0.02 s step takes 0.4 off the vertical
        // velocity, which builds up from one step to the next.
        EXPECT_NEAR(f->moveDirection.y, last_y - 20 * 0.02f, 1e-4f);
        EXPECT_NEAR(f->moveDirection.z, 60, 1e-2f) << "horizontal velocity kept";
        last_y = f->moveDirection.y;
    }
    EXPECT_LT(pos().y, -0.1f) << "it did fall";
}

TEST_F(FollowerTest, WithoutMoverItTurnsAndLogsButStays) {
    player->transform().set_position({10, 0, 0});
    Follower({0, 0, 0}, false, false);
    // No ground is needed, since nothing here can fall. The outer branch runs and turns the
    // follower from +z towards the player on +x, but the inner branch depends on a mover.
    frames(5);
    ExpectNear(pos(), {0, 0, 0});
    EXPECT_EQ(log().count("InSide Outer IF"), 5);
    EXPECT_FALSE(log().contains("Inside Inner IF"));
    EXPECT_GT(follower_obj->transform().forward().x, 0.5f);
}

TEST_F(FollowerTest, WithoutPlayerNothingHappens) {
    auto* f = Follower({0, 0, 0});
    // The target is cleared before the first frame. The idle clip is still played once at start,
    // but the per-frame work ends before even the distance is logged.
    f->targetPlayer.reset();
    frames(5);
    EXPECT_TRUE(log().lines().empty());
    EXPECT_EQ(anim->playCount(), 1);
}

}  // namespace
}  // namespace cameratest
