// The mission director driven through the real loop: countdowns, enemy counts and the order of
// its reports to the gameplay manager.

#include <gtest/gtest.h>

#include <limits>

#include "gameplay/mission_ai.h"
#include "mission_fixture.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace missions_test {
namespace {

using game::Mission;
using game::MissionAI;

// Answers the "Action" message that the car-special routine sends.
class ActionProbe : public platform::Component {
  public:
    // Counts the deliveries, so a message sent twice would show up as well as one never sent.
    int calls = 0;
    void Action() { ++calls; }
};
// Messages are sent by name, so the method has to be registered under the text "Action" for the
// director's message to reach it.
PATROL_COMPONENT(ActionProbe, t) {
    t.handler("Action", &ActionProbe::Action);
}

class MissionAITest : public MissionWorld {
  protected:
    // The mission is set before any frame runs, because the director's Start, which runs in
    // StartScene's first frame, acts on it. Tests fill in the label and button references in the
    // same gap.
    MissionAI& AddDirector(Mission m) {
        platform::GameObject& o = AddObject("MissionAI");
        director = o.AddComponent<MissionAI>();
        director->mission = m;
        return *director;
    }
    MissionAI* director = nullptr;
};

// --- Countdowns ------------------------------------------------------------------------------

struct CountdownCase {
    Mission mission;
    // With one tick a second, this label and the failure time are tied together: 29 shown at 2 s
    // reaches 0 at 2 + 29 = 31 s.
    int first_label;      // two seconds after start
    double failure_time;  // seconds after start
    bool hides_weapon;
    friend void PrintTo(const CountdownCase& c, std::ostream* os) {
        *os << "Mission" << static_cast<int>(c.mission) + 1;
    }
};

class CountdownTest : public MissionAITest, public ::testing::WithParamInterface<CountdownCase> {};

// Each boundary is checked on both sides, one 0.02 s step apart. For Mission2 the label is empty
// at 1.98 s, 29 at 2.0 s, still 1 at 30.98 s and 0 at 31 s, where the game is also over.
TEST_P(CountdownTest, TicksFromTwoSecondsAndStopsAtZeroWithTheFailure) {
    const CountdownCase& c = GetParam();
    AddManager();
    MissionAI& ai = AddDirector(c.mission);
    platform::Text& label = AddLabel("txtTimer");
    ai.txtTimer = &label;
    platform::GameObject& weapon = AddObject("btnWeapon");
    ai.btnWeapon = &weapon;
    StartScene();

    // AddLabel creates the label's parent hidden, so an active parent here means that the director
    // switched it on in its Start.
    EXPECT_TRUE(label.transform().parent()->gameObject().activeSelf());
    EXPECT_EQ(weapon.activeSelf(), !c.hides_weapon);

    RunUntil(1.98);
    EXPECT_EQ(label.text, "");
    RunUntil(2.0);
    EXPECT_EQ(label.text, std::to_string(c.first_label));

    RunUntil(c.failure_time - 0.02);
    EXPECT_EQ(label.text, "1");
    EXPECT_FALSE(Over());
    RunUntil(c.failure_time);
    EXPECT_EQ(label.text, "0");
    EXPECT_TRUE(Over());
    // The log line is counted as well as the flag, since a flag set twice looks the same as one
    // set once.
    EXPECT_EQ(LogCount("Game Over Fun"), 1);

    // The lost level's clock stands at zero.
    RunUntil(c.failure_time + 5);
    EXPECT_EQ(label.text, "0");
    EXPECT_EQ(ai.timer, 0);
    EXPECT_EQ(LogCount("Game Over Fun"), 1);
    EXPECT_FALSE(Completed());
}

INSTANTIATE_TEST_SUITE_P(TimedMissions, CountdownTest,
                         ::testing::Values(CountdownCase{Mission::Mission2, 29, 31.0, true},
                                           CountdownCase{Mission::Mission4, 119, 121.0, false}));

// The countdown shows 29 at 2 s and loses one a second, which gives 21 at 10 s. Running on to 60 s
// goes well past the 31 s at which this mission would have failed.
TEST_F(MissionAITest, ALevelWonBeforeTimeIsUpStopsTheCountdown) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission2);
    platform::Text& label = AddLabel("txtTimer");
    ai.txtTimer = &label;
    StartScene();
    RunUntil(10.0);
    ASSERT_EQ(label.text, "21");
    manager->LevelComplete();
    RunUntil(60.0);
    EXPECT_EQ(label.text, "21");
    EXPECT_EQ(ai.timer, 21);
    EXPECT_EQ(LogCount("Game Over Fun"), 0);
    EXPECT_TRUE(Completed());
}

// The countdown follows scaled time. At 5 s it shows 29 - 3 = 26, the freeze adds nothing to it,
// and one more scaled second brings 25.
TEST_F(MissionAITest, CountdownStandsStillAtScaleZero) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission2);
    platform::Text& label = AddLabel("txtTimer");
    ai.txtTimer = &label;
    StartScene();
    RunUntil(5.0);
    ASSERT_EQ(label.text, "26");

    engine.set_timeScale(0.0f);
    engine.frames(1000, kDt);  // 20 s of real time
    EXPECT_EQ(label.text, "26");
    EXPECT_EQ(ai.timer, 26);

    engine.set_timeScale(1.0f);
    RunFor(1.0);
    EXPECT_EQ(label.text, "25");
}

// The message goes to the object that holds the collider, so the probe sits beside the collider on
// the same object. The checks at 0.48 s and 0.5 s are one step apart.
TEST_F(MissionAITest, CarSpecialIsAssignedHalfASecondAfterStart) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission2);
    platform::GameObject& car = AddObject("CarSpecial");
    car.AddComponent<platform::BoxCollider>()->isTrigger = true;
    auto* probe = car.AddComponent<ActionProbe>();
    ai.carSpecialCollider = car.GetComponent<platform::Collider>();
    ai.txtTimer = &AddLabel("txtTimer");
    StartScene();

    RunUntil(0.48);
    EXPECT_EQ(LogCount("car special assigning"), 0);
    EXPECT_EQ(probe->calls, 0);
    RunUntil(0.5);
    EXPECT_EQ(LogCount("car special assigning"), 1);
    EXPECT_EQ(probe->calls, 1);
}

// The car has a collider but no component that handles "Action". The routine still runs and logs
// its line, and the message that nobody takes must not be reported as an error.
TEST_F(MissionAITest, CarSpecialWithoutReceiverLogsNoComplaint) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission2);
    platform::GameObject& car = AddObject("CarSpecial");
    ai.carSpecialCollider = car.AddComponent<platform::BoxCollider>();
    ai.txtTimer = &AddLabel("txtTimer");
    StartScene();
    RunUntil(1.0);
    EXPECT_EQ(LogCount("car special assigning"), 1);
    EXPECT_EQ(LogCount("SendMessage Action has no receiver!"), 0);
}

// --- Mission progress ------------------------------------------------------------------------

struct ProgressCase {
    // Used as the suffix of the generated test's name, so it may hold letters, digits and
    // underscores only and must differ from case to case.
    const char* name;
    Mission mission;
    int active_soldiers;
    int inactive_soldiers;
    // Missions that count enemies need one call per active soldier; with no soldiers, or in the
    // other missions, a single call is enough.
    int calls_to_succeed;  // MissionDone calls before success is reported
    bool writes_done_line;
};

class ProgressTest : public MissionAITest, public ::testing::WithParamInterface<ProgressCase> {};

// One body serves missions with and without an enemy count. With 2 active and 3 inactive soldiers,
// enemiesToKill starts at 2, the first MissionDone leaves the level open and the second completes
// it.
TEST_P(ProgressTest, SucceedsOnTheExpectedMissionDone) {
    const ProgressCase& c = GetParam();
    AddManager();
    MissionAI& ai = AddDirector(c.mission);
    for (int i = 0; i < c.active_soldiers; ++i)
        AddObject("Soldier", true, "Soldier");
    for (int i = 0; i < c.inactive_soldiers; ++i)
        AddObject("Sleeper", false, "Soldier");
    platform::GameObject& joystick = AddObject("moveJoystick");
    ai.moveJoystick = &joystick;
    StartScene();

    if (c.mission == Mission::Mission3 || c.mission == Mission::Mission6) {
        EXPECT_EQ(ai.enemiesToKill, c.active_soldiers);
    }
    EXPECT_EQ(joystick.activeSelf(), c.mission != Mission::Mission3);

    // Makes all the calls but the last one; where a single call is enough the loop does not run.
    for (int i = 1; i < c.calls_to_succeed; ++i) {
        ai.MissionDone();
        engine.frame(kDt);
        EXPECT_FALSE(Completed()) << "after call " << i;
    }
    ai.MissionDone();
    EXPECT_TRUE(Completed());
    EXPECT_EQ(LogCount("Level Complete Fun"), 1);
    EXPECT_EQ(LogCount("Mission DOne"), c.writes_done_line ? 1 : 0);
    if (c.writes_done_line) {
        // The report comes first, then the line.
        const auto& lines = engine.log().lines();
        // Gives the index of the first line with this text, or the number of lines when there is
        // none, so a missing completion report would fail the comparison below.
        auto at = [&](const std::string& s) {
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].text == s) return i;
            return lines.size();
        };
        EXPECT_LT(at("Level Complete Fun"), at("Mission DOne"));
    }
    EXPECT_FALSE(Over());
}

INSTANTIATE_TEST_SUITE_P(
    Missions, ProgressTest,
    ::testing::Values(ProgressCase{"Mission1", Mission::Mission1, 0, 0, 1, false},
                      ProgressCase{"Mission4", Mission::Mission4, 0, 0, 1, false},
                      ProgressCase{"Mission2", Mission::Mission2, 0, 0, 1, true},
                      ProgressCase{"Mission3NoSoldiers", Mission::Mission3, 0, 0, 1, true},
                      ProgressCase{"Mission3InactiveNotCounted", Mission::Mission3, 2, 3, 2, true},
                      ProgressCase{"Mission6ThreeSoldiers", Mission::Mission6, 3, 0, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Success needs a count of zero or less, not exactly zero: without soldiers the first call takes
// the count from 0 to -1 and still completes the level.
TEST_F(MissionAITest, Mission3WithNoSoldiersGoesToMinusOne) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission3);
    StartScene();
    EXPECT_EQ(ai.enemiesToKill, 0);
    ai.MissionDone();
    EXPECT_EQ(ai.enemiesToKill, -1);
    EXPECT_TRUE(Completed());
    // At the bottom of the int range the count stays there instead of wrapping.
    ai.enemiesToKill = std::numeric_limits<int>::min();
    // Counting below the lowest int would be undefined behaviour in C++, so both the enemy count
    // and the timer have to stop at that value. timeClock is called directly here, without waiting
    // for a tick.
    ai.MissionDone();
    EXPECT_EQ(ai.enemiesToKill, std::numeric_limits<int>::min());
    ai.timer = std::numeric_limits<int>::min();
    ai.timeClock();
    EXPECT_EQ(ai.timer, std::numeric_limits<int>::min());
}

// Runs for 40 s, longer than Mission2's whole countdown of 31 s, so a timer started by mistake
// would have shown itself.
TEST_F(MissionAITest, Mission1StartDoesNothing) {
    AddManager();
    MissionAI& ai = AddDirector(Mission::Mission1);
    platform::Text& label = AddLabel("txtTimer");
    ai.txtTimer = &label;
    platform::GameObject& weapon = AddObject("btnWeapon");
    ai.btnWeapon = &weapon;
    StartScene();
    RunUntil(40);
    EXPECT_FALSE(label.transform().parent()->gameObject().activeSelf());
    EXPECT_TRUE(weapon.activeSelf());
    EXPECT_EQ(label.text, "");
    EXPECT_FALSE(Over());
    EXPECT_FALSE(Completed());
}

TEST_F(MissionAITest, ReportsGoToTheFirstManagerOfTheScene) {
    AddManager();
    // The second manager is built without AddManager, which would overwrite the fixture's pointer.
    // The one created first must receive the report.
    game::GameManager* first = manager;
    platform::GameObject& second = engine.CreateObject("GameManager2");
    auto* other = second.AddComponent<game::GameManager>();
    MissionAI& ai = AddDirector(Mission::Mission1);
    StartScene();
    ai.MissionDone();
    EXPECT_TRUE(first->isCompleted);
    EXPECT_FALSE(other->isCompleted);
}

// Two reports are made but a single log line is expected, so the missing manager is reported once
// and not on every call.
TEST_F(MissionAITest, NoManagerInTheSceneIsNamedOnceAndNothingFails) {
    MissionAI& ai = AddDirector(Mission::Mission1);
    StartScene();
    ai.MissionDone();
    ai.MissionDone();
    EXPECT_EQ(LogCount("MissionAI: no GameManager in the scene; the outcome goes nowhere"), 1);
}

}  // namespace
}  // namespace missions_test
