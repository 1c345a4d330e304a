// The world's scenario steps, run through the real scenario runner on the world test ground.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/game_app.h"
#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/services/input.h"

namespace worldtest {
namespace {

// What a scenario run gave back. In these tests status 0 means that the steps passed, 1 that a
// step failed while running, and 2 that the scenario itself is bad; out holds the runner's text,
// which names the step.
struct Outcome {
    int status;
    std::string out;
};

// Takes the steps as the text of a JSON array and sets it into a scenario for the WorldTest scene.
// Every call has its own runner and output, so nothing printed by one run can satisfy a check on
// another.
Outcome run(const std::string& steps) {
    std::ostringstream out;
    app::RunOptions options;
    options.print_log = false;
    app::ScenarioRunner runner(out, options);
    auto data = app::Json::parse(R"({"scene": "WorldTest", "steps": )" + steps + "}");
    int status = runner.Run(data, "t");
    // The text is copied only after Run has returned, so it includes the report of a failure.
    return {status, out.str()};
}

TEST(WorldScenarioSteps, DriveReachesTheTargetVolumeThroughTheRig) {
    // The officer has not been moved, so the last step checks the opposite condition on a volume
    // that nobody was sent to.
    Outcome o = run(R"([
        {"drive": "PlayerCar", "to": "Goal", "timeout": 20},
        {"expect": {"inside": "PlayerCar", "volume": "Goal"}},
        {"expect": {"outside": "Officer", "volume": "OfficerGoal"}}])");
    EXPECT_EQ(o.status, 0) << o.out;
}

TEST(WorldScenarioSteps, DriveFailsAfterItsTimeoutWithTheVehiclesPosition) {
    // The same drive passes with 20 s above; 1 s is too short for the way, so the only thing that
    // can fail is the time.
    Outcome o = run(R"([{"drive": "PlayerCar", "to": "Goal", "timeout": 1}])");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("step 0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("vehicle 'PlayerCar' at ["), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("did not reach 'Goal' within 1 s"), std::string::npos) << o.out;
}

TEST(WorldScenarioSteps, WalkGoesThroughWaypointsAndNeedsAPersonOnFoot) {
    // Bend is just a point on the way and has no trigger volume, as a later test shows. Only the
    // last name in the list has to be a volume that can be reached.
    Outcome ok = run(R"([{"walk": "Officer", "to": ["Bend", "OfficerGoal"], "timeout": 40}])");
    EXPECT_EQ(ok.status, 0) << ok.out;
    Outcome bad = run(R"([{"walk": "PlayerCar", "to": "OfficerGoal", "timeout": 5}])");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("'PlayerCar' has no ThirdPersonController"), std::string::npos)
        << bad.out;
}

// drive and walk act only through keys: what the game sees afterwards is keys held (the brake at
// the end of a drive) and the axes those keys moved, never an axis set from outside.
TEST(WorldScenarioSteps, DriveAndWalkHoldKeysAsAPlayerDoes) {
    // Builds the game itself instead of using run(), because the keys and axes must be read from a
    // game that is still alive after the steps.
    app::AppOptions ao;
    ao.fresh = true;
    std::string error;
    auto game = app::GameApp::Create(ao, error);
    ASSERT_TRUE(game) << error;
    platform::Engine& e = game->engine();
    // An empty string means that the scene loaded; otherwise the text is the error.
    ASSERT_EQ(e.load_scene_now("WorldTest"), "");
    std::ostringstream out;
    app::RunOptions options;
    options.print_log = false;
    app::ScenarioRunner runner(out, options);
    auto steps = app::Json::parse(R"([
        {"drive": "PlayerCar", "to": ["Bend", "Goal"], "timeout": 30}])");
    ASSERT_EQ(runner.RunSteps(*game, steps, "t"), 0) << out.str();
    // One more frame, so that the input is seen as the game sees it after the steps have ended,
    // not in the middle of the last one.
    e.frame(0.02);
    EXPECT_TRUE(e.input().GetKey(platform::KeyCode::Space)) << "the brake key is held";
    for (platform::KeyCode k : {platform::KeyCode::W, platform::KeyCode::A, platform::KeyCode::D})
        EXPECT_FALSE(e.input().GetKey(k)) << platform::key_name(k);
    // The device tells how the axis was moved: a value set straight on the axis would not be put
    // down to the keyboard.
    EXPECT_EQ(e.input().AxisDevice("Brake"), platform::InputDevice::Keyboard);

    steps = app::Json::parse(R"([{"walk": "Officer", "to": "OfficerGoal", "timeout": 20}])");
    ASSERT_EQ(runner.RunSteps(*game, steps, "t"), 0) << out.str();
    e.frame(0.02);
    EXPECT_FALSE(e.input().GetKey(platform::KeyCode::W)) << "let go at the end";
    game->Quit();
}

// moved and turned count from where the object stood when the step began.
TEST(WorldScenarioSteps, MovedAndTurnedCountFromTheStepsStart) {
    // Steps count from 0. Step 1 walks at least 2 units, yet step 4 asks for no more than 0
    // because its count starts afresh. Step 8 begins with the officer standing still, so it finds
    // 0 units, not the 2 from before, and runs out of time.
    Outcome o = run(R"([
        {"key": "W", "down": true},
        {"until": {"moved": "Officer", "at_least": 2}, "timeout": 3},
        {"key": "W", "up": true},
        {"seconds": 1},
        {"expect": {"moved": "Officer", "at_least": 0}},
        {"key": "D", "down": true},
        {"until": {"turned": "Officer", "at_least": 30}, "timeout": 2},
        {"key": "D", "up": true},
        {"until": {"moved": "Officer", "at_least": 1}, "timeout": 0.5}])");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("step 8"), std::string::npos) << "standing still: " << o.out;
    EXPECT_NE(o.out.find("found 0 units"), std::string::npos) << o.out;
}

// Backwards counts only the way the object faced away from when the step began: a car driven
// forward has moved, but not backwards; reversing, it has.
TEST(WorldScenarioSteps, MovedBackwardsCountsOnlyTheWayBehindIt) {
    // W stays down throughout. Step 2 passes while driving forward because no way backwards still
    // meets "at least 0"; step 3 asks for 1 unit and fails after its second.
    Outcome o = run(R"([
        {"key": "W", "down": true},
        {"until": {"moved": "PlayerCar", "at_least": 3}, "timeout": 5},
        {"expect": {"moved": "PlayerCar", "at_least": 0, "backwards": true}},
        {"until": {"moved": "PlayerCar", "at_least": 1, "backwards": true}, "timeout": 1}])");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("step 3"), std::string::npos) << "driving forward: " << o.out;
    EXPECT_NE(o.out.find(" units backwards, at "), std::string::npos) << o.out;

    // A new run, since the first one ended at its failed step with W held. Here S is the only key
    // pressed.
    o = run(R"([
        {"key": "S", "down": true},
        {"until": {"moved": "PlayerCar", "at_least": 1.5, "backwards": true}, "timeout": 5}])");
    EXPECT_EQ(o.status, 0) << "reversing: " << o.out;
}

TEST(WorldScenarioSteps, TargetWithoutTriggerVolumeFailsTheStep) {
    // Bend serves as a waypoint elsewhere, but as the last target it gives the step no volume to
    // tell arrival by.
    Outcome o = run(R"([{"drive": "PlayerCar", "to": "Bend", "timeout": 5}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("'Bend' has no trigger volume"), std::string::npos) << o.out;
}

TEST(WorldScenarioSteps, ConditionsReadTheFaderAndTheMarkers) {
    // Step 2 removes the marker through the component's handler and step 3 confirms it. Step 4
    // then fails on purpose, to show that the message says the marker was removed.
    Outcome o = run(R"([
        {"expect": {"opacity": "ScreenFader", "equals": 0}},
        {"expect": {"marker": "Goal"}},
        {"call": "Goal", "component": "MinimapMarker", "handler": "Remove"},
        {"expect": {"no_marker": "Goal"}},
        {"expect": {"marker": "Goal"}}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("step 4"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("its marker removed"), std::string::npos) << o.out;

    // The fader stands at 0 in this scene, as the first step above found, so asking for 1 must
    // fail and report the value read.
    o = run(R"([{"expect": {"opacity": "ScreenFader", "equals": 1}}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("found 0"), std::string::npos) << o.out;
}

TEST(WorldScenarioSteps, BadShapesAreRejectedBeforeAnythingRuns) {
    // Each entry has one fault: a missing or empty target, a wrong type, a negative number, a
    // missing or extra key, or "backwards" on a turn.
    const char* bad[] = {
        R"([{"drive": "PlayerCar"}])",
        R"([{"drive": "PlayerCar", "to": []}])",
        R"([{"drive": "PlayerCar", "to": [1, 2]}])",
        R"([{"walk": "Officer", "to": "OfficerGoal", "timeout": -1}])",
        R"([{"expect": {"inside": "PlayerCar"}}])",
        R"([{"until": {"outside": "PlayerCar", "volume": 3}, "timeout": 1}])",
        R"([{"expect": {"opacity": "ScreenFader"}}])",
        R"([{"expect": {"marker": "Goal", "equals": 1}}])",
        R"([{"until": {"moved": "Officer"}, "timeout": 1}])",
        R"([{"until": {"turned": "Officer", "at_least": -5}, "timeout": 1}])",
        R"([{"until": {"moved": "Officer", "at_least": 1, "backwards": 1}, "timeout": 1}])",
        R"([{"until": {"turned": "Officer", "at_least": 1, "backwards": true}, "timeout": 1}])",
        // Only the running scene shows that these objects are not there: still a bad file.
        R"([{"until": {"moved": "Nobody", "at_least": 1}, "timeout": 1}])",
        R"([{"expect": {"turned": "Nobody", "at_least": 1}}])",
    };
    for (const char* steps : bad) {
        // One run per entry, so a shape that is wrongly accepted cannot hide behind another that
        // is rejected.
        Outcome o = run(steps);
        // 2, not 1: a step that merely fails gives 1, so this tells a bad scenario from one whose
        // condition was not met.
        EXPECT_EQ(o.status, 2) << steps << ": " << o.out;
        EXPECT_NE(o.out.find("step 0"), std::string::npos) << o.out;
    }
}

}  // namespace
}  // namespace worldtest
