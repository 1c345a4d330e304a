// The nine tutorial prompts on level 1 and their single unit of mission progress.

#include <gtest/gtest.h>

#include <vector>
#include "platform/core/registry.h"

#include "gameplay/mission_ai.h"
#include "gameplay/tutorial.h"
#include "mission_fixture.h"

namespace missions_test {
namespace {

using game::Tutorial;
// The step handlers in order, called by name as the scene's controls call them.
const char* const kStepNames[Tutorial::kSteps] = {
    "CharacterMove", "CharacterRotate", "PickUpCar",  "GunAimSet", "ShootFire",
    "PlayerHealth",  "MissionHelp",     "MissionKey", "Radar"};

// Plays the tutorial by calling its step handlers by name and then letting engine time pass, so
// prompts, count and mission progress are checked without any input. Build has to run first,
// because it fills the prompt list before the scene starts. Call then invokes a handler, and
// RunFor or Watch lets the one-second waits run out. The tutorial's count is both the number of
// steps taken and the index of the prompt due next, so the tests use it as an index into prompts.
// A handler called out of turn, or on a level other than 1 in the cases here, leaves count alone.
class TutorialTest : public MissionWorld {
  protected:
    // Level 1 unless a test says otherwise; the director is an enemy count of zero, so each
    // MissionDone it receives shows as one step down of enemiesToKill.
    void Build(int level = 1, bool with_director = true) {
        game::Preferences::Instance().SetLevel(level);
        // Without a director the pointer stays null and MissionDoneCalls reads 0.
        if (with_director) {
            platform::GameObject& d = AddObject("MissionAI");
            director = d.AddComponent<game::MissionAI>();
            director->mission = game::Mission::Mission3;
        }
        platform::GameObject& o = AddObject("Tutorial");
        tutorial = o.AddComponent<Tutorial>();
        // Handler k in kStepNames belongs to prompt k. Prompts are added inactive, so a visible
        // one was shown by the tutorial.
        for (int i = 0; i < Tutorial::kSteps; ++i) {
            prompts.push_back(&AddObject("Prompt" + std::to_string(i), false));
            tutorial->tutorials.push_back(prompts.back());
        }
        // Started last, so the tutorial wakes with a full list and prompt 0 is already up when
        // Build returns.
        StartScene();
    }
    void Call(int k) {
        const platform::TypeInfo::Handler* h = tutorial->type().handler(kStepNames[k]);
        // A fatal assert in a helper returns from the helper alone; the test that called it goes
        // on.
        ASSERT_NE(h, nullptr) << kStepNames[k];
        (*h)(*tutorial, {});
    }
    // The count starts at zero and goes down, so one MissionDone leaves -1 and reads here as 1.
    int MissionDoneCalls() const { return director ? -director->enemiesToKill : 0; }
    // Runs `seconds` frame by frame, noting every prompt that is visible at the end of a frame.
    void Watch(double seconds) {
        // Rounded rather than cut off, since a quotient just under a whole number would lose a
        // frame.
        int n = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < n; ++i) {
            engine.frame(kDt);
            // Entries are set and not cleared again, so a prompt that was up for a while and then
            // hidden still counts as seen.
            for (int p = 0; p < Tutorial::kSteps; ++p)
                if (prompts[p]->activeSelf()) seen[p] = true;
        }
    }

    Tutorial* tutorial = nullptr;
    game::MissionAI* director = nullptr;
    std::vector<platform::GameObject*> prompts;
    bool seen[Tutorial::kSteps] = {};
};

TEST_F(TutorialTest, WalksThroughTheNinePromptsOneSecondApart) {
    Build();
    EXPECT_EQ(tutorial->count, 0);
    EXPECT_TRUE(prompts[0]->activeSelf());
    for (int k = 0; k < Tutorial::kSteps; ++k) {
        ASSERT_TRUE(prompts[k]->activeSelf()) << "prompt " << k;
        Call(k);
        EXPECT_FALSE(prompts[k]->activeSelf()) << "prompt " << k;
        EXPECT_EQ(tutorial->count, k + 1);
        // The wait is bracketed: still hidden after 0.98 s, shown at 1.00 s. After the last step
        // the loop runs just the 0.98 s, which leaves the final 0.02 s for the MissionDone checks
        // below.
        RunFor(0.98);
        if (k + 1 < Tutorial::kSteps) {
            EXPECT_FALSE(prompts[k + 1]->activeSelf()) << "prompt " << k + 1;
            RunFor(0.02);
            EXPECT_TRUE(prompts[k + 1]->activeSelf()) << "prompt " << k + 1;
        }
    }
    // One second after Radar: exactly one unit of progress.
    EXPECT_EQ(MissionDoneCalls(), 0);
    RunFor(0.02);
    EXPECT_EQ(MissionDoneCalls(), 1);
    RunFor(10);
    EXPECT_EQ(MissionDoneCalls(), 1);
    EXPECT_EQ(tutorial->count, Tutorial::kSteps);
    EXPECT_EQ(LogCount("First Click1"), 1);
}

TEST_F(TutorialTest, AStepTakenBeforeItsPromptShowsSkipsThatPrompt) {
    Build();
    Call(0);
    Call(1);  // accepted at once: count is already 1
    EXPECT_EQ(tutorial->count, 2);
    // Two seconds outlast both waits, so prompt 1 had its chance to appear.
    Watch(2);
    EXPECT_FALSE(seen[1]);  // never shown
    EXPECT_TRUE(prompts[2]->activeSelf());
    EXPECT_FALSE(prompts[0]->activeSelf());
}

struct IgnoredCase {
    const char* name;
    int level;
    std::vector<int> calls;  // handler indices
    // Also the index of the one prompt that must be visible at the end.
    int count_after;
};

class IgnoredStepTest : public TutorialTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredStepTest, LeavesTheTutorialWhereItWas) {
    const IgnoredCase& c = GetParam();
    Build(c.level);
    for (int k : c.calls)
        Call(k);
    // Long enough for a wait begun by an accepted call to finish. For RepeatedStep the first call
    // makes count 1, the second is refused, and prompt 1 alone is showing.
    Watch(3);
    EXPECT_EQ(tutorial->count, c.count_after);
    for (int p = 0; p < Tutorial::kSteps; ++p)
        EXPECT_EQ(prompts[p]->activeSelf(), p == c.count_after) << "prompt " << p;
}

INSTANTIATE_TEST_SUITE_P(Steps, IgnoredStepTest,
                         ::testing::Values(IgnoredCase{"OutOfOrder", 1, {2}, 0},
                                           IgnoredCase{"PickUpCarAtStepOne", 1, {0, 2}, 1},
                                           IgnoredCase{"RepeatedStep", 1, {0, 0}, 1},
                                           IgnoredCase{"Level2", 2, {0, 1, 2}, 0},
                                           IgnoredCase{"Level10", 10, {0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Logging does not depend on the step being taken: on level 2 count stays at 0, yet both calls
// write a line.
TEST_F(TutorialTest, FirstClickIsLoggedWithTheLevelOnEveryCall) {
    Build(2);
    Call(0);
    Call(0);
    EXPECT_EQ(LogCount("First Click2"), 2);
    Call(1);
    EXPECT_EQ(LogCount("First Click2"), 2);
}

TEST_F(TutorialTest, RapidLastStepsStillGiveOneMissionDoneASecondAfterRadar) {
    Build();
    for (int k = 0; k < 7; ++k) {
        Call(k);
        RunFor(1.5);
    }
    Call(7);
    RunFor(0.5);
    // With MissionKey at 0 s and Radar at 0.5 s, MissionKey's wait ends at 1.0 s and must bring no
    // progress. The checks fall at 1.48 s and 1.50 s, one second after Radar.
    Call(8);  // MissionKey's wait is still running
    RunFor(0.98);
    EXPECT_EQ(MissionDoneCalls(), 0);
    RunFor(0.02);
    EXPECT_EQ(MissionDoneCalls(), 1);
    RunFor(5);
    EXPECT_EQ(MissionDoneCalls(), 1);
}

TEST_F(TutorialTest, WaitsStandStillAtScaleZero) {
    Build();
    Call(0);
    engine.set_timeScale(0.0f);
    // The waits count scaled time, so these frames use up none of the second.
    engine.frames(500, kDt);
    EXPECT_FALSE(prompts[1]->activeSelf());
    engine.set_timeScale(1.0f);
    RunFor(1.0);
    EXPECT_TRUE(prompts[1]->activeSelf());
}

TEST_F(TutorialTest, WithoutAMissionDirectorTheLastStepDoesNothing) {
    Build(1, /*with_director=*/false);
    for (int k = 0; k < Tutorial::kSteps; ++k) {
        Call(k);
        RunFor(1.5);
    }
    EXPECT_EQ(tutorial->count, Tutorial::kSteps);
    for (auto* p : prompts)
        EXPECT_FALSE(p->activeSelf());
    // Only the handler's own line was written.
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].text, "First Click1");
}

}  // namespace
}  // namespace missions_test
