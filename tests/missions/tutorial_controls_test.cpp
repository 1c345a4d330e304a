// The tutorial's steps driven by the player's own controls: each press of a control calls its
// step handler once, however long the control is held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/tutorial.h"
#include "gameplay/tutorial_controls.h"
#include "mission_fixture.h"

namespace missions_test {
namespace {

using game::Tutorial;
using game::TutorialControls;

class TutorialControlsTest : public MissionWorld {
  protected:
    void Build() {
        game::Preferences::Instance().SetLevel(1);
        platform::GameObject& o = AddObject("Tutorial");
        tutorial = o.AddComponent<Tutorial>();
        for (int i = 0; i < Tutorial::kSteps; ++i)
            tutorial->tutorials.push_back(&AddObject("Prompt" + std::to_string(i), false));
        controls = o.AddComponent<TutorialControls>();
        controls->tutorial = tutorial;
        StartScene();
    }
    platform::Input& input() { return engine.input(); }
    // Holds an axis for `frames` frames, then lets it go back to zero for one frame.
    void Press(const std::string& axis, float value, int frames = 10) {
        input().SetAxis(axis, value);
        engine.frames(frames, kDt);
        input().SetAxis(axis, 0);
        engine.frame(kDt);
    }

    Tutorial* tutorial = nullptr;
    TutorialControls* controls = nullptr;
};

TEST_F(TutorialControlsTest, HoldingTheThrottleIsOnePressAndEachNewPressCallsAgain) {
    Build();
    input().SetAxis("Vertical", 1);
    engine.frames(50, kDt);
    EXPECT_EQ(LogCount("First Click1"), 1);
    EXPECT_EQ(tutorial->count, 1);
    // Reversing after a release is a second press; a change while held is not.
    input().SetAxis("Vertical", 0.4f);
    engine.frames(5, kDt);
    EXPECT_EQ(LogCount("First Click1"), 1);
    input().SetAxis("Vertical", 0);
    engine.frame(kDt);
    input().SetAxis("Vertical", -1);
    engine.frames(5, kDt);
    EXPECT_EQ(LogCount("First Click1"), 2);
    EXPECT_EQ(tutorial->count, 1);  // the step is taken only once
}

struct ControlCase {
    const char* name;
    std::vector<std::pair<std::string, float>> presses;  // in order, one per step
    int count_after;
};

class ControlOrderTest : public TutorialControlsTest,
                         public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlOrderTest, EachControlTakesItsStep) {
    const ControlCase& c = GetParam();
    Build();
    for (const auto& [axis, value] : c.presses) {
        Press(axis, value);
        RunFor(1.2);
    }
    EXPECT_EQ(tutorial->count, c.count_after);
    if (c.count_after < Tutorial::kSteps) {
        EXPECT_TRUE(tutorial->tutorials[static_cast<size_t>(c.count_after)]->activeSelf());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ControlOrderTest,
    ::testing::Values(
        ControlCase{
            "DrivingControlsInOrder",
            {{"Vertical", 1}, {"Horizontal", -1}, {"Brake", 1}, {"Mouse X", 0.3f}, {"Fire1", 1}},
            5},
        ControlCase{"OnScreenWheelSteersToo", {{"Vertical", -1}, {"SteeringWheel", 0.5f}}, 2},
        ControlCase{"LookingUpAims",
                    {{"Vertical", 1}, {"Horizontal", 1}, {"Brake", 1}, {"Mouse Y", -0.2f}},
                    4},
        // A control pressed before its step is lost; the tutorial waits for its own.
        ControlCase{"OutOfOrderPressesAreIgnored", {{"Brake", 1}, {"Horizontal", 1}}, 0},
        ControlCase{"UnknownAxisDoesNothing", {{"Jump", 1}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Fire has keys of its own: Space is the brake's and fires nothing; F does.
TEST_F(TutorialControlsTest, TheFireKeysFireAndTheBrakeKeyDoesNot) {
    Build();
    for (const char* axis : {"Vertical", "Horizontal", "Brake", "Mouse X"}) {
        Press(axis, 1);
        RunFor(1.2);
    }
    ASSERT_EQ(tutorial->count, 4);
    input().Hold(platform::KeyCode::Space);
    engine.frames(20, kDt);
    EXPECT_EQ(tutorial->count, 4);
    input().Hold(platform::KeyCode::F);
    engine.frame(kDt);
    EXPECT_EQ(tutorial->count, 5) << "in the frame the key is seen";
}

TEST_F(TutorialControlsTest, AThrottleAlreadyHeldAtTheStartIsNoPress) {
    game::Preferences::Instance().SetLevel(1);
    input().SetAxis("Vertical", 1);
    Build();
    engine.frames(20, kDt);
    EXPECT_EQ(LogCount("First Click1"), 0);
    Press("Vertical", 0, 1);  // let go
    Press("Vertical", 1);
    EXPECT_EQ(LogCount("First Click1"), 1);
}

}  // namespace
}  // namespace missions_test
