/*
 * Runs Animator and Animation inside a live engine. Animator parameters come from scene JSON and
 * are read and set by name and type, with a mismatch showing up in the engine log. Animation is
 * timed by advancing the engine between Play and the checks.
 */
#include "platform/world/animation.h"
#include "platform/scene_io/scene_file.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Animation;
using platform::Animator;
using platform::AnimatorParameterType;

TEST_F(WorldTest, AnimatorTakesDeclaredParametersFromTheScene) {
    platform::Json data = platform::Json::parse(R"({"objects": [{"name": "Guard",
        "components": [{"type": "Animator", "avatar": "GuardAvatar", "parameters": [
            {"name": "salute", "type": "Bool"}, {"name": "Speed", "type": "Float", "value": 1.5},
            {"name": "Pose", "type": "Int", "value": 2}]}]}]})");
    ASSERT_TRUE(platform::build_scene(engine, data, "A.json").empty());
    engine.frame(kDt);
    Animator* anim = engine.FindAny("Guard")->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->avatar, "GuardAvatar");
    EXPECT_TRUE(anim->HasParameter("salute", AnimatorParameterType::Bool));
    // The scene gives salute no value, and a Bool declared that way reads false.
    EXPECT_FALSE(anim->GetBool("salute"));
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 1.5f);
    EXPECT_EQ(anim->GetInteger("Pose"), 2);

    anim->SetBool("salute", true);
    EXPECT_TRUE(anim->GetBool("salute"));

    // Used as another type: one line, nothing changes.
    size_t lines = engine.log().lines().size();
    anim->SetFloat("salute", 3);
    EXPECT_TRUE(anim->GetBool("salute"));
    EXPECT_EQ(engine.log().lines().size(), lines + 1);
    EXPECT_EQ(engine.log().lines().back().text,
              "Animator on Guard: parameter 'salute' is a bool, not a float");
}

TEST_F(WorldTest, AnimationPlaysOnceOrLoops) {
    Animation* anim = make("Follower").AddComponent<Animation>();
    EXPECT_FALSE(anim->Play()) << "no clip";
    anim->clipLength = 1;
    anim->wrapMode = platform::WrapMode::Once;
    EXPECT_TRUE(anim->Play("Idle"));
    EXPECT_EQ(anim->playingClip(), "Idle");
    seconds(0.5);
    EXPECT_TRUE(anim->isPlaying());
    // 0.5 s and 0.6 s add up to 1.1 s, just past the clip length of 1.
    seconds(0.6);
    EXPECT_FALSE(anim->isPlaying()) << "a clip played once ends";

    anim->wrapMode = platform::WrapMode::Loop;
    anim->Play("Walk");
    seconds(2.5);
    EXPECT_TRUE(anim->isPlaying());
    // 2.5 s into a looping 1 s clip is two full rounds and a half, so the time wraps to 0.5.
    EXPECT_NEAR(anim->time(), 0.5f, 1e-3f);
    // Idle and Walk count; the refused Play and the loop's wraps do not.
    EXPECT_EQ(anim->playCount(), 2);
}

}  // namespace
}  // namespace worldtest
