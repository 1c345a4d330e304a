/*
 * Puts walkers into a real engine, advances it in fixed steps of 0.02 s and compares where they
 * stand with speed times elapsed time. The tests build their objects through the fixture, set the
 * Walker's fields and then let time run, so each check depends on all the seconds() calls before
 * it. The last test builds its walkers from scene JSON instead and looks at the reported problems.
 */
#include <cmath>

#include "platform/scene_io/scene_file.h"
#include "platform/world/walker.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Vector3;
using platform::Walker;

class WalkerTest : public WorldTest {
  protected:
    // An officer on foot: a kinematic body with a capsule, or a character mover.
    Walker& officer(bool character_mover, Vector3 at = {0, 1, 0}) {
        platform::GameObject& o = make("Officer", at);
        o.set_tag("officer");
        if (character_mover) {
            o.AddComponent<platform::CharacterController>();
        } else {
            o.AddComponent<platform::CapsuleCollider>();
            // The load test at the end expects a Walker on a non-kinematic Rigidbody to be
            // refused.
            o.AddComponent<platform::Rigidbody>()->isKinematic = true;
        }
        return *o.AddComponent<Walker>();
    }
    Vector3 pos(const Walker& w) { return w.transform().position(); }
};

// The officer walks into the pickup volume: one enter, at the time its speed says, and it
// stops at the volume's middle.
class WalkerArrival : public WalkerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WalkerArrival, ReachesItsTargetVolumeAndTriggersItsEnter) {
    bool mover = GetParam();
    // Gravity does not move a kinematic body, so only the character mover gets a floor.
    if (mover) ground();
    platform::GameObject& pickup = volume("Pickup", {0, 1, 10}, {2, 2, 2});
    auto* counter = pickup.AddComponent<TriggerCounter>();
    Walker& w = officer(mover);
    w.speed = 2;
    w.target = &pickup;

    // The volume's near face is 9 units away: about 4.5 s at 2 units per second (the capsule's
    // radius reaches in a little earlier).
    seconds(3.8);
    // 3.8 s at speed 2 is 7.6 units, still 1.4 short of the near face; one more second makes 9.6,
    // past it.
    EXPECT_EQ(counter->enters, 0);
    seconds(1.0);
    EXPECT_EQ(counter->enters, 1);
    EXPECT_EQ(counter->last_other, "Officer");
    // 6.8 s would cover 13.6 units, so ending near z = 10 shows that the walker stopped by itself.
    seconds(2);
    EXPECT_TRUE(w.arrived());
    EXPECT_NEAR(pos(w).x, 0.0f, 0.01f);
    EXPECT_NEAR(pos(w).z, 10.0f, 0.11f);
    Vector3 stopped = pos(w);
    seconds(1);
    EXPECT_NEAR((pos(w) - stopped).magnitude(), 0.0f, 1e-3f) << "stays where it ended";
    EXPECT_EQ(counter->enters, 1);
    EXPECT_EQ(counter->exits, 0);
}

INSTANTIATE_TEST_SUITE_P(Movers, WalkerArrival, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "CharacterController" : "KinematicBody";
                         });

TEST_F(WalkerTest, WalksItsWaypointsInOrderFacingWhereItGoes) {
    ground();
    Walker& w = officer(true);
    // The waypoints lie at y = 0 while the officer stays near y = 1, so arrived() has to hold
    // despite that height difference.
    platform::GameObject& a = make("A", {4, 0, 0});
    platform::GameObject& b = make("B", {4, 0, 4});
    w.speed = 4;
    // Both facing checks allow only 1e-3, so zero has to mean turning at once, not never turning.
    w.turnSpeed = 0;
    w.waypoints = {&a, &b};
    seconds(0.5);
    EXPECT_NEAR(pos(w).x, 2.0f, 0.05f);
    EXPECT_NEAR(pos(w).z, 0.0f, 0.05f);
    EXPECT_NEAR(w.transform().forward().x, 1.0f, 1e-3f) << "faces +x towards A";
    // 1.5 s at speed 4 is 6 units: 4 to reach A, then 2 towards B.
    seconds(1);
    EXPECT_NEAR(pos(w).x, 4.0f, 0.05f);
    EXPECT_NEAR(pos(w).z, 2.0f, 0.2f);
    EXPECT_NEAR(w.transform().forward().z, 1.0f, 1e-3f) << "faces +z towards B";
    seconds(1);
    EXPECT_TRUE(w.arrived());
    EXPECT_NEAR(pos(w).z, 4.0f, 0.11f);
    EXPECT_NEAR(pos(w).y, 1.0f, 0.1f) << "stands on the ground";
}

TEST_F(WalkerTest, StandsStillWhileInactiveOrAtScaleZero) {
    Walker& w = officer(false);
    platform::GameObject& goal = make("Goal", {0, 1, 10});
    w.target = &goal;
    w.gameObject().SetActive(false);
    seconds(1);
    EXPECT_EQ(pos(w), (Vector3{0, 1, 0}));
    w.gameObject().SetActive(true);
    engine.set_timeScale(0);
    seconds(1);
    EXPECT_EQ(pos(w), (Vector3{0, 1, 0}));
    engine.set_timeScale(1);
    seconds(1);
    // One second's distance only: time spent inactive or at scale zero must not be made up later.
    EXPECT_NEAR(pos(w).z, w.speed, 0.05f);
}

TEST_F(WalkerTest, ADelayedWalkerStandsEachTimeItIsSwitchedOnThenSetsOff) {
    Walker& w = officer(false);
    platform::GameObject& goal = make("Goal", {0, 1, 20});
    w.target = &goal;
    w.speed = 2;
    w.delay = 1;
    // The object was active before delay was set; switching it off and on starts a wait with the
    // new value.
    w.gameObject().SetActive(false);
    w.gameObject().SetActive(true);
    // 49 steps, one short of the 1 s delay. The next 51 make 2 s in all, half of it walking.
    seconds(0.98);
    EXPECT_EQ(pos(w), (Vector3{0, 1, 0})) << "still standing";
    seconds(1.02);
    EXPECT_NEAR(pos(w).z, 2.0f, 0.05f) << "one second of walking";
    // Switched off and on again (a second pickup's officer): it stands again first.
    w.gameObject().SetActive(false);
    w.gameObject().SetActive(true);
    const Vector3 at = pos(w);
    seconds(0.9);
    EXPECT_EQ(pos(w), at);
    // 1.5 s since switching on leaves 0.5 s of walking, about 1 unit; the check asks for more than
    // half of that.
    seconds(0.6);
    EXPECT_GT(pos(w).z, at.z + 0.5f);
}

TEST_F(WalkerTest, WalkerWithoutAMoverFailsTheSceneLoad) {
    // The second and third cases differ only in isKinematic, which alone decides whether the body
    // counts as a mover.
    struct Case {
        const char* components;
        bool ok;
    } cases[] = {
        {R"([{"type": "Walker"}])", false},
        {R"([{"type": "CapsuleCollider"}, {"type": "Rigidbody"}, {"type": "Walker"}])", false},
        {R"([{"type": "CapsuleCollider"}, {"type": "Rigidbody", "isKinematic": true},
             {"type": "Walker"}])",
         true},
        {R"([{"type": "CharacterController"}, {"type": "Walker"}])", true},
    };
    for (const Case& k : cases) {
        // A fresh engine per case keeps one case's objects out of the next.
        platform::Engine e;
        platform::Json data = platform::Json::parse(std::string(R"({"objects": [{"name": "Guy",
            "components": )") + k.components + "}]}");
        auto problems = platform::build_scene(e, data, "W.json");
        EXPECT_EQ(problems.empty(), k.ok) << k.components;
        // A refusal must name the Walker, so a case can't pass because of some unrelated mistake
        // in its JSON.
        for (auto& p : problems)
            EXPECT_NE(p.find("Walker"), std::string::npos) << p;
    }
}

}  // namespace
}  // namespace worldtest
