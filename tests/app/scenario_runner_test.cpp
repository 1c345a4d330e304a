// The scenario runner: its exit statuses, its messages, and the rules of clicks, waits and names,
// on a small scene of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives the buttons and "call" steps something to act on: Hit leaves a line that can be counted,
// and Freeze stops scaled time for the timeout test.
struct ClickCounter : platform::Component {
    void Hit() { engine().log().write("hit"); }
    void Freeze() { engine().set_timeScale(0); }
};
PATROL_COMPONENT(ClickCounter, t) {
    t.handler("Hit", &ClickCounter::Hit);
    t.handler("Freeze", &ClickCounter::Freeze);
}

// Btn and Locked have the same onClick entry and differ only in "interactable". The two Twins make
// one name ambiguous, and Hidden is an object that exists but is inactive.
constexpr const char* kScene = R"({"objects": [
    {"name": "Counter", "components": [{"type": "ClickCounter"}]},
    {"name": "Btn", "components": [{"type": "Button", "onClick": [
        {"target": "Counter", "component": "ClickCounter", "handler": "Hit"}]}]},
    {"name": "Locked", "components": [{"type": "Button", "interactable": false, "onClick": [
        {"target": "Counter", "component": "ClickCounter", "handler": "Hit"}]}]},
    {"name": "Twin"}, {"name": "Twin"},
    {"name": "Hidden", "active": false}
]})";

class ScenarioRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("scenes"));
        std::ofstream(dir.file("scenes/Test.json")) << kScene;
    }
    // Runs `steps` on the test scene; returns the exit status, with the output in `out`.
    int run(const std::string& steps, const std::string& extra = "") {
        // Several tests run more than once, and each search must see only the latest messages.
        out.str("");
        // `extra` has to end with a comma when it is not empty, because "steps" follows it
        // directly.
        app::Json data =
            app::Json::parse(R"({"scene": "Test", "settings": {"assets_dir": ")" + dir.path() +
                             R"("}, )" + extra + R"("steps": )" + steps + "}");
        app::RunOptions options;
        options.print_log = false;
        app::ScenarioRunner runner(out, options);
        return runner.Run(data, "t.json");
    }
    test_support::TempDir dir;
    std::ostringstream out;
};

// Hidden is found although it is inactive; otherwise the "inactive" expectation could not pass.
TEST_F(ScenarioRunnerTest, PassingStepsExitZero) {
    EXPECT_EQ(run(R"([{"frames": 2}, {"click": "Btn"}, {"expect": {"log": "hit", "count": 1}},
                      {"expect": {"inactive": "Hidden"}}, {"expect": {"active": "Btn"}}])"),
              0)
        << out.str();
}

TEST_F(ScenarioRunnerTest, AFailingStepExitsOneNamingItsIndexAndWhatWasFound) {
    // The failing step stands between two good ones, so index 1 shows that counting starts at 0.
    EXPECT_EQ(run(R"([{"frames": 1}, {"expect": {"active": "Hidden"}}, {"frames": 1}])"), 1);
    EXPECT_NE(out.str().find("step 1"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Hidden"), std::string::npos) << out.str();
}

TEST_F(ScenarioRunnerTest, ABadFileExitsTwoBeforeAnythingRuns) {
    // The entries are valid JSON, since run() parses them before the runner sees them; what is
    // wrong is their shape, such as an unknown word, a wrong type or a stray key.
    const char* bad[] = {
        R"([{"jump": 3}])",                            // unknown step
        R"([{"frames": "three"}])",                    // wrong type
        R"([{"until": {"colour": "red"}}])",           // unknown condition
        R"([{"expect": {"active": "Btn"}, "x": 1}])",  // stray key
        R"([{"frames": 1, "click": "Btn"}])",          // two things at once
        R"([{"click": 5}])",                           // a path that is not text
        R"([{"key": 7}])",
        R"([{"expect": {"pref": "level", "equals": "one"}}])",
        R"([{"expect": {"time_scale": "fast"}}])",
        R"({"not": "a list"})",
    };
    for (const char* steps : bad) {
        // Status 2 separates a file that cannot be accepted from a step that ran and failed, which
        // gives 1.
        EXPECT_EQ(run(steps), 2) << steps << "\n" << out.str();
        EXPECT_EQ(out.str().find("hit"), std::string::npos);
    }
}

// Locked would log "hit" through the same handler as Btn, so the missing line shows that the click
// was ignored, while the step itself still counts as passed.
TEST_F(ScenarioRunnerTest, ClickingANonInteractableButtonDoesNothingAndPasses) {
    EXPECT_EQ(run(R"([{"frames": 1}, {"click": "Locked"}, {"expect": {"no_log": "hit"}}])"), 0)
        << out.str();
}

// Names are looked up when the step runs, so no match or two matches give status 1 and not the 2
// of a bad file. An ambiguous name is refused instead of taking the first Twin.
TEST_F(ScenarioRunnerTest, ANameMatchingSeveralObjectsOrNoneFailsTheStep) {
    EXPECT_EQ(run(R"([{"frames": 1}, {"expect": {"active": "Twin"}}])"), 1);
    EXPECT_NE(out.str().find("Twin"), std::string::npos) << out.str();
    EXPECT_EQ(run(R"([{"frames": 1}, {"click": "Nobody"}])"), 1);
}

TEST_F(ScenarioRunnerTest, UntilGivesUpAfterItsTimeoutEvenAtScaleZero) {
    // Freeze sets the time scale to 0 before the wait. A timeout measured in scaled time would not
    // advance from there and the run would hang, so it has to count time that the scale does not
    // touch.
    EXPECT_EQ(run(R"([{"call": "Counter", "component": "ClickCounter", "handler": "Freeze"},
                      {"until": {"log": "never"}, "timeout": 0.5},
                      {"frames": 1}])"),
              1);
    EXPECT_NE(out.str().find("step 1"), std::string::npos) << out.str();
    // The time scale is 1 again although the run before froze it, so each run starts with an
    // engine state of its own.
    EXPECT_EQ(run(R"([{"call": "*", "component": "ClickCounter", "handler": "Hit"},
                      {"until": {"log": "hit"}, "timeout": 0.1}, {"expect": {"time_scale": 1}}])"),
              0)
        << out.str();
}

TEST_F(ScenarioRunnerTest, PreferencesGivenBeforehandAreReadBack) {
    // "level" is also the beginning of "levelUnlock"; the different values 1 and 3 show that keys
    // are compared whole.
    EXPECT_EQ(run(R"([{"expect": {"pref": "levelUnlock", "equals": 3}},
                      {"expect": {"pref": "level", "equals": 1}}])",
                  R"("prefs": {"levelUnlock": 3, "level": 1}, )"),
              0)
        << out.str();
}

}  // namespace
