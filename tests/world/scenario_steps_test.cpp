// The world's scenario steps, run through the real scenario runner on the world test ground.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/scenario.h"

namespace worldtest {
namespace {

// What a run leaves behind: the runner's status and all the text it wrote. In these tests 0 means
// that every step passed, 1 that a step failed and 2 that the steps were rejected.
struct Outcome {
    int status;
    std::string out;
};

// Wraps a JSON array of steps in a scenario for the WorldTest scene. Each call has its own runner
// and output, so a test can call it twice without mixing the reports.
Outcome run(const std::string& steps) {
    std::ostringstream out;
    app::RunOptions options;
    options.print_log = false;
    app::ScenarioRunner runner(out, options);
    auto data = app::Json::parse(R"({"scene": "WorldTest", "steps": )" + steps + "}");
    int status = runner.Run(data, "t");
    return {status, out.str()};
}

TEST(WorldScenarioSteps, DriveReachesTheTargetVolumeThroughTheRig) {
    Outcome o = run(R"([
        {"drive": "PlayerCar", "to": "Goal", "timeout": 20},
        {"expect": {"inside": "PlayerCar", "volume": "Goal"}},
        {"expect": {"outside": "Officer", "volume": "OfficerGoal"}}])");
    EXPECT_EQ(o.status, 0) << o.out;
}

TEST(WorldScenarioSteps, DriveFailsAfterItsTimeoutWithTheVehiclesPosition) {
    // The same drive passes above with 20 seconds; one second is too short, so the step has to
    // fail and say where the car was.
    Outcome o = run(R"([{"drive": "PlayerCar", "to": "Goal", "timeout": 1}])");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("step 0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("vehicle 'PlayerCar' at ["), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("did not reach 'Goal' within 1 s"), std::string::npos) << o.out;
}

TEST(WorldScenarioSteps, WalkGoesThroughWaypointsAndNeedsAWalker) {
    // The target may be one name or a list of names to pass in order.
    Outcome ok = run(R"([{"walk": "Officer", "to": ["Bend", "OfficerGoal"], "timeout": 40}])");
    EXPECT_EQ(ok.status, 0) << ok.out;
    Outcome bad = run(R"([{"walk": "PlayerCar", "to": "OfficerGoal", "timeout": 5}])");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("'PlayerCar' has no Walker"), std::string::npos) << bad.out;
}

TEST(WorldScenarioSteps, TargetWithoutTriggerVolumeFailsTheStep) {
    Outcome o = run(R"([{"drive": "PlayerCar", "to": "Bend", "timeout": 5}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("'Bend' has no trigger volume"), std::string::npos) << o.out;
}

// Steps count from 0, so the last expectation is step 4. A failure reported there also shows that
// steps 0 to 3 passed, among them the removal and the check that the marker is gone.
TEST(WorldScenarioSteps, ConditionsReadTheFaderAndTheMarkers) {
    Outcome o = run(R"([
        {"expect": {"opacity": "ScreenFader", "equals": 0}},
        {"expect": {"marker": "Goal"}},
        {"call": "Goal", "component": "MinimapMarker", "handler": "Remove"},
        {"expect": {"no_marker": "Goal"}},
        {"expect": {"marker": "Goal"}}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("step 4"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("its marker removed"), std::string::npos) << o.out;

    // This is a new run, in which the fader again starts at 0; the report has to give the value it
    // found.
    o = run(R"([{"expect": {"opacity": "ScreenFader", "equals": 1}}])");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("found 0"), std::string::npos) << o.out;
}

TEST(WorldScenarioSteps, BadShapesAreRejectedBeforeAnythingRuns) {
    // Each entry has one fault in its shape, such as a missing or empty target, a negative timeout
    // or a condition without its volume. Status 2 sets these apart from a step that ran and
    // failed, which gives 1.
    const char* bad[] = {
        R"([{"drive": "PlayerCar"}])",
        R"([{"drive": "PlayerCar", "to": []}])",
        R"([{"drive": "PlayerCar", "to": [1, 2]}])",
        R"([{"walk": "Officer", "to": "OfficerGoal", "timeout": -1}])",
        R"([{"expect": {"inside": "PlayerCar"}}])",
        R"([{"until": {"outside": "PlayerCar", "volume": 3}, "timeout": 1}])",
        R"([{"expect": {"opacity": "ScreenFader"}}])",
        R"([{"expect": {"marker": "Goal", "equals": 1}}])",
    };
    for (const char* steps : bad)
        EXPECT_EQ(run(steps).status, 2) << steps;
}

}  // namespace
}  // namespace worldtest
