// TriggerAction: a tagged object entering the volume calls the bound handler.

#include <gtest/gtest.h>

#include "gameplay/mission_ai.h"
#include "gameplay/trigger_action.h"
#include "mission_fixture.h"
#include "platform/physics/physics.h"

namespace missions_test {
namespace {

using game::TriggerAction;
using platform::GameObject;
using platform::Vector3;

// A mover is placed in and out of a trigger volume, and the volume's action calls a method on a
// director found by component and handler name. The director has no enemies and no manager to
// report to, so its counter serves purely as a call counter. Build runs the first frame itself;
// tests change the binding or the tag afterwards, before moving the mover in.
class TriggerActionTest : public MissionWorld {
  protected:
    // A volume at the origin bound to MissionAI.MissionDone of an enemy count of zero, so each
    // call shows as one step down of enemiesToKill; a mover far away.
    void Build(const std::string& mover_tag, bool switch_off) {
        GameObject& d = AddObject("MissionAI");
        director = d.AddComponent<game::MissionAI>();
        director->mission = game::Mission::Mission3;

        volume = &AddObject("BombSite");
        auto* box = volume->AddComponent<platform::BoxCollider>();
        box->isTrigger = true;
        // Centred on the origin, the box reaches 2 units each way, so a mover at 50 is clearly
        // outside.
        box->size = {4, 4, 4};
        action = volume->AddComponent<TriggerAction>();
        action->triggerTag = "Player";
        action->target = &d;
        action->component = "MissionAI";
        action->handler = "MissionDone";
        action->switchOff = switch_off;

        mover = &AddObject("Mover", true, mover_tag);
        mover->transform().set_position({50, 0, 0});
        mover->AddComponent<platform::BoxCollider>();
        auto* body = mover->AddComponent<platform::Rigidbody>();
        // Kinematic, because the tests place the mover by position and not by forces.
        body->isKinematic = true;
        StartScene();
        // Lets the engine see the mover outside first, so the later move counts as an entry.
        engine.frames(2, kDt);
    }
    // A new position has no effect until the engine steps; a few frames give the entry or exit
    // time to be noticed.
    void MoveTo(Vector3 p) {
        mover->transform().set_position(p);
        engine.frames(3, kDt);
    }
    // The count starts at 0 and drops by one a call, so -2 means two calls.
    int Calls() const { return -director->enemiesToKill; }

    game::MissionAI* director = nullptr;
    GameObject* volume = nullptr;
    GameObject* mover = nullptr;
    TriggerAction* action = nullptr;
};

struct EnterCase {
    const char* name;
    const char* tag;
    bool switch_off;
    // A row that switches off stays at 1, since the second entry meets an inactive volume.
    int calls_after_two_entries;
    bool volume_active_after;
};

class EnterTest : public TriggerActionTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, CallsTheBoundHandlerOnEnter) {
    const EnterCase& c = GetParam();
    Build(c.tag, c.switch_off);
    EXPECT_EQ(Calls(), 0);
    MoveTo({0, 0, 0});
    EXPECT_EQ(Calls(), c.calls_after_two_entries > 0 ? 1 : 0);
    // Staying inside calls nothing more.
    engine.frames(20, kDt);
    EXPECT_EQ(Calls(), c.calls_after_two_entries > 0 ? 1 : 0);
    // Leaving and coming back makes a second entry; staying inside did not.
    MoveTo({50, 0, 0});
    MoveTo({0, 0, 0});
    EXPECT_EQ(Calls(), c.calls_after_two_entries);
    EXPECT_EQ(volume->activeSelf(), c.volume_active_after);
}

// OtherTag has switching off enabled and still keeps its volume, because an entry with the wrong
// tag must not use it up.
INSTANTIATE_TEST_SUITE_P(Entries, EnterTest,
                         ::testing::Values(EnterCase{"TaggedStaysOn", "Player", false, 2, true},
                                           EnterCase{"TaggedSwitchesOff", "Player", true, 1, false},
                                           EnterCase{"OtherTag", "officer", true, 0, true},
                                           EnterCase{"Untagged", "Untagged", false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerActionTest, NothingFiresWhileTimeIsFrozen) {
    Build("Player", true);
    engine.set_timeScale(0.0f);
    // The mover is inside after this, but no entry may be reported while the scale is zero.
    MoveTo({0, 0, 0});
    EXPECT_EQ(Calls(), 0);
    engine.set_timeScale(1.0f);
    // The mover has not moved since, so the entry made during the freeze is delivered late, not
    // lost.
    engine.frames(2, kDt);
    EXPECT_EQ(Calls(), 1);
}

TEST_F(TriggerActionTest, SwitchesTheNextObjectivesOnWithTheCallAndBeforeSwitchingOff) {
    GameObject& next = AddObject("SafeZone", false);
    Build("officer", true);
    // Set after the first frame, so the list is read when the trigger fires and not stored at
    // start.
    action->next = {&next};
    MoveTo({0, 0, 0});
    EXPECT_FALSE(next.activeSelf()) << "another tag switches nothing on";
    // Changing the tag of a mover that is already inside is no entry, so it is taken out and
    // brought back.
    mover->set_tag("Player");
    MoveTo({50, 0, 0});
    MoveTo({0, 0, 0});
    EXPECT_EQ(Calls(), 1);
    EXPECT_TRUE(next.activeSelf());
    EXPECT_FALSE(volume->activeSelf());
}

struct BadBindingCase {
    const char* name;
    bool clear_target;
    const char* component;
    const char* handler;
    // The full line, including the names of the volume and the target, so a wrong binding can be
    // found from the log.
    const char* log_line;
};

class BadBindingTest : public TriggerActionTest,
                       public ::testing::WithParamInterface<BadBindingCase> {};

TEST_P(BadBindingTest, IsNamedOnTheLogAndLintAndCallsNothing) {
    const BadBindingCase& c = GetParam();
    Build("Player", true);
    // The binding is broken after Build, so the good one was in place during the first frame.
    if (c.clear_target) action->target.reset();
    action->component = c.component;
    action->handler = c.handler;
    std::vector<std::string> problems;
    // Lint finds the fault without the trigger firing; the move below then shows the same fault at
    // run time.
    action->Lint(problems);
    EXPECT_EQ(problems.size(), 1u);
    MoveTo({0, 0, 0});
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(LogCount(c.log_line), 1);
    // The volume switches off even though the call failed, so a broken binding is not tried again
    // on the next entry.
    EXPECT_FALSE(volume->activeSelf());
}

// The rows break one part each: the target, the handler name, and a component that the target does
// not carry.
INSTANTIATE_TEST_SUITE_P(
    Bindings, BadBindingTest,
    ::testing::Values(
        BadBindingCase{"NoTarget", true, "MissionAI", "MissionDone",
                       "TriggerAction BombSite: the target of MissionDone is missing"},
        BadBindingCase{"UnknownHandler", false, "MissionAI", "MissionDon",
                       "TriggerAction BombSite: MissionAI.MissionDon not found on "
                       "MissionAI"},
        BadBindingCase{"ComponentNotOnTarget", false, "Tutorial", "Radar",
                       "TriggerAction BombSite: Tutorial.Radar not found on "
                       "MissionAI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerActionTest, LintAcceptsAGoodBindingAndWantsATriggerVolume) {
    Build("Player", false);
    std::vector<std::string> problems;
    action->Lint(problems);
    // The streamed text is evaluated just when the check fails, so front() is not called on the
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The binding stays good, so the one problem expected next can come from the volume alone. The
    // list is still empty at this point, which keeps the count of 1 valid.
    volume->GetComponent<platform::BoxCollider>()->isTrigger = false;
    action->Lint(problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("trigger"), std::string::npos);
}

}  // namespace
}  // namespace missions_test
