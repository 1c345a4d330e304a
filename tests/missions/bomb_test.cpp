// The timed bomb of Mission5: placing, blast, and the verdict by the player's distance.

#include <gtest/gtest.h>

#include "gameplay/mission_ai.h"
#include "mission_fixture.h"
#include "platform/physics/physics.h"

namespace missions_test {
namespace {

using game::Mission;
using game::MissionAI;
using platform::GameObject;
using platform::Quaternion;
using platform::Vector3;

// MissionDone starts a timed sequence: the bomb copy is placed at once, the blast follows after 15
// s, and the verdict 4 s after that, at 19 s. Build assembles the scene, leaving out pieces on
// request, and starts it; tests then call MissionDone, advance time and count copies, bodies,
// flags and log lines. RunUntil takes a time since the scene's start, so tests add the moment of
// MissionDone, t0, to each deadline, while RunFor counts from now. Checks at 14.98 and 18.98 s sit
// one step before each event, to pin the moment it happens.
const Vector3 kPoint{10, 0, 5};
// The line is expected once per run, however many stages of the sequence find the point gone.
const char* const kNoPointLine =
    "MissionAI: no active object named _bombPlacingPosition; what needs the placing point is "
    "skipped";

class BombTest : public MissionWorld {
  protected:
    // A scene with every piece the sequence uses; tests take pieces away.
    void Build(bool with_time_bomb = true, bool with_point = true, bool with_player = true) {
        AddManager();
        GameObject& o = AddObject("MissionAI");
        ai = o.AddComponent<MissionAI>();
        ai->mission = Mission::Mission5;

        weapon = &AddObject("btnWeapon");
        ai->btnWeapon = weapon;
        if (with_time_bomb) time_bomb = &AddObject("_Time_Bomb");
        if (with_point) {
            point = &AddObject("_bombPlacingPosition");
            point->transform().set_position(kPoint);
            // The quarter turn makes the point's rotation differ from the default, so a copy that
            // ignored it would fail the angle checks.
            point->transform().set_rotation(Quaternion::Euler(0, 90, 0));
        }
        if (with_player) {
            player = &AddObject("Player", true, "Player");
            // At 50 units the player is far outside the 8-unit limit, so a run that leaves the
            // player alone ends in completion.
            player->transform().set_position(kPoint + Vector3{50, 0, 0});
        }

        bomb_template = &AddObject("TimeBombTemplate", false);
        // A scale of 3 on the template tells a copy reset to unit scale from one that merely
        // inherited its scale.
        bomb_template->transform().set_localScale({3, 3, 3});
        ai->timeBomb = bomb_template;
        explosion_template = &AddObject("ExplosionTemplate", false);
        ai->explosion = explosion_template;

        // The blast root: two active children (one with a grandchild), one inactive child whose
        // own child is active in itself but not in the hierarchy.
        blast_root = &AddObject("Blast");
        blast_root->transform().set_position({0, 100, 0});  // far above, clear of the ground
        // Every child gets a collider, so whether it later receives a body depends on its active
        // state and not on a missing collider.
        auto child = [&](const char* name, GameObject* parent, bool active) -> GameObject& {
            GameObject& c = engine.CreateObject(name, parent);
            c.AddComponent<platform::BoxCollider>();
            c.SetActive(active);
            return c;
        };
        blast_root->AddComponent<platform::BoxCollider>();
        crate = &child("Crate", blast_root, true);
        barrel = &child("Barrel", blast_root, true);
        lid = &child("Lid", barrel, true);
        hidden = &child("Hidden", blast_root, false);
        under_hidden = &child("UnderHidden", hidden, true);
        ai->explosionObjects = blast_root;

        blood = &AddObject("pnBlood", false);
        ai->pnBlood = blood;
        // The scene starts last, once every object exists and every field of the MissionAI is set.
        StartScene();
    }

    // Copies of a template in the scene, by the copy's name.
    int Copies(const std::string& template_name) {
        int n = 0;
        for (GameObject* o : engine.all_objects())
            if (o->name() == template_name + "(Clone)" && !o->destroyed()) ++n;
        return n;
    }
    GameObject* Copy(const std::string& template_name) {
        for (GameObject* o : engine.all_objects())
            if (o->name() == template_name + "(Clone)" && !o->destroyed()) return o;
        return nullptr;
    }
    // Minus one stands for no body, so a missing body can never pass for the expected drag of 1.
    static float Drag(GameObject* o) {
        auto* body = o->GetComponent<platform::Rigidbody>();
        return body ? body->drag : -1.0f;
    }

    MissionAI* ai = nullptr;
    GameObject *weapon = nullptr, *time_bomb = nullptr, *point = nullptr, *player = nullptr;
    GameObject *bomb_template = nullptr, *explosion_template = nullptr, *blood = nullptr;
    GameObject *blast_root = nullptr, *crate = nullptr, *barrel = nullptr, *lid = nullptr;
    GameObject *hidden = nullptr, *under_hidden = nullptr;
};

TEST_F(BombTest, StartHidesTheWeaponAndPlacesNothing) {
    Build();
    EXPECT_FALSE(weapon->activeSelf());
    // 30 s is longer than the whole 19 s sequence, so one started by the scene itself would have
    // shown by now.
    RunUntil(30);
    EXPECT_TRUE(time_bomb->activeSelf());
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());
}

TEST_F(BombTest, PlacesTheBombThenBlastsAtThePlacingPoint) {
    Build();
    ai->MissionDone();
    // Taken right after the call, this is the zero point for all the deadlines below.
    const double t0 = engine.time() - start_time;

    // Placed at once: the scene's bomb hidden, a unit-scale copy at the placing point.
    EXPECT_TRUE(ai->once);
    EXPECT_FALSE(time_bomb->activeSelf());
    GameObject* bomb = Copy("TimeBombTemplate");
    ASSERT_NE(bomb, nullptr);
    EXPECT_LT(Vector3::Distance(bomb->transform().position(), kPoint), 1e-4f);
    EXPECT_LT(Quaternion::Angle(bomb->transform().rotation(), point->transform().rotation()),
              0.01f);
    EXPECT_EQ(bomb->transform().localScale(), Vector3::one());

    RunUntil(t0 + 14.98);
    EXPECT_EQ(Copies("TimeBombTemplate"), 1);
    EXPECT_EQ(Copies("ExplosionTemplate"), 0);
    EXPECT_EQ(blast_root->GetComponent<platform::Rigidbody>(), nullptr);

    // The blast.
    RunUntil(t0 + 15);
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
    // The blast removes the placed copy only; the template survives, and its scale of 3 shows that
    // the unit scale was set on the copy.
    EXPECT_FALSE(bomb_template->destroyed());
    EXPECT_EQ(bomb_template->transform().localScale(), (Vector3{3, 3, 3}));
    GameObject* blast = Copy("ExplosionTemplate");
    ASSERT_NE(blast, nullptr);
    EXPECT_LT(Vector3::Distance(blast->transform().position(), kPoint), 1e-4f);
    EXPECT_LT(Quaternion::Angle(blast->transform().rotation(), point->transform().rotation()),
              0.01f);

    // Bodies go to the root and to descendants at any depth that are active in the hierarchy, so
    // Lid, a grandchild, gets one. UnderHidden is active in itself but sits below an inactive
    // parent and gets none.
    struct BodyCase {
        GameObject* object;
        bool gets_body;
    };
    for (const BodyCase& c :
         {BodyCase{blast_root, true}, BodyCase{crate, true}, BodyCase{barrel, true},
          BodyCase{lid, true}, BodyCase{hidden, false}, BodyCase{under_hidden, false}}) {
        if (c.gets_body) {
            EXPECT_EQ(Drag(c.object), 1.0f) << c.object->name();
        } else {
            EXPECT_EQ(c.object->GetComponent<platform::Rigidbody>(), nullptr) << c.object->name();
        }
    }
    // The blast alone decides nothing; the verdict is still 4 s away.
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());
}

// The distance is laid off along x from the placing point, and lost is the verdict expected there.
// The name becomes part of the test's name, where only letters, digits and underscores are
// allowed, hence At7_9.
struct VerdictCase {
    const char* name;
    float distance;
    bool lost;
};

class VerdictTest : public BombTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, FourSecondsAfterTheBlastByDistance) {
    const VerdictCase& c = GetParam();
    Build();
    ai->MissionDone();
    const double t0 = engine.time() - start_time;
    RunUntil(t0 + 15);
    // Where the player stands when the wait ends is what counts.
    player->transform().set_position(kPoint + Vector3{c.distance, 0, 0});
    RunUntil(t0 + 18.98);
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());

    RunUntil(t0 + 19);
    // Each case demands exactly one outcome: a loss with the blood panel and its log line, or
    // completion with neither.
    EXPECT_EQ(Over(), c.lost);
    EXPECT_EQ(Completed(), !c.lost);
    EXPECT_EQ(blood->activeSelf(), c.lost);
    EXPECT_EQ(LogCount("Game Over Fun"), c.lost ? 1 : 0);
    EXPECT_EQ(LogCount("Level Complete Fun"), c.lost ? 0 : 1);
}

// The limit itself counts as far enough: 7.9 loses and 8.0 completes. The exact case is reliable
// because 18 - 10 is exactly 8 in floating point.
INSTANTIATE_TEST_SUITE_P(Distances, VerdictTest,
                         ::testing::Values(VerdictCase{"AtThePoint", 0.0f, true},
                                           VerdictCase{"At7_9", 7.9f, true},
                                           VerdictCase{"AtExactly8", 8.0f, false},
                                           VerdictCase{"Far", 30.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BombTest, TheFirstActivePlayerIsJudged) {
    Build();
    // An inactive "Player" beside the bomb does not count; the active one far away does.
    GameObject& ghost = AddObject("Ghost", false, "Player");
    ghost.transform().set_position(kPoint);
    ai->MissionDone();
    // 19.02 s is one step beyond the verdict, leaving room for rounding in the summed step times.
    RunFor(19.02);
    EXPECT_TRUE(Completed());
    EXPECT_FALSE(blood->activeSelf());
}

TEST_F(BombTest, SecondMissionDoneDuringTheSequenceStartsNothing) {
    Build();
    ai->MissionDone();
    const double t0 = engine.time() - start_time;
    RunUntil(t0 + 5);
    // The first repeat falls while the bomb is waiting, the second at 17 s between blast and
    // verdict. A restart would show as a second bomb copy in either case.
    ai->MissionDone();
    EXPECT_EQ(Copies("TimeBombTemplate"), 1);
    RunUntil(t0 + 17);
    ai->MissionDone();
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
    // A sequence restarted at 5 or 17 s would have blasted at 20 or 32 s, so by 40 s any extra
    // explosion would be in the scene.
    RunUntil(t0 + 40);
    EXPECT_EQ(Copies("ExplosionTemplate"), 1);
    EXPECT_EQ(LogCount("Level Complete Fun"), 1);
    // Nor after it has ended.
    ai->MissionDone();
    // 25 s covers another full sequence of 19 s, so a late restart would have left a second
    // explosion.
    RunFor(25);
    EXPECT_EQ(Copies("ExplosionTemplate"), 1);
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
}

TEST_F(BombTest, WaitsStandStillAtScaleZero) {
    Build();
    ai->MissionDone();
    RunFor(10);
    engine.set_timeScale(0.0f);
    // The frames still run but add no scaled time: the 10 s already waited need exactly 5 s more
    // once the scale is back at 1.
    engine.frames(1000, kDt);
    EXPECT_EQ(Copies("TimeBombTemplate"), 1);
    engine.set_timeScale(1.0f);
    RunFor(5);
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
}

// --- Missing scene pieces: one line each, only what needs the piece is skipped ----------------

TEST_F(BombTest, WithoutTheSceneBombTheRestRuns) {
    // The scene's own bomb is only hidden, never copied, so its absence costs one log line and the
    // later stages go on.
    Build(/*with_time_bomb=*/false);
    ai->MissionDone();
    EXPECT_EQ(LogCount("MissionAI: no active object named _Time_Bomb; nothing to hide"), 1);
    EXPECT_EQ(Copies("TimeBombTemplate"), 1);
    RunFor(19.02);
    EXPECT_EQ(Copies("ExplosionTemplate"), 1);
    EXPECT_TRUE(Completed());
}

TEST_F(BombTest, WithoutThePlacingPointThereIsNoBombNoBlastPositionAndNoVerdict) {
    Build(true, /*with_point=*/false);
    ai->MissionDone();
    // Hiding the scene's bomb comes before the point is needed, so it still happens.
    EXPECT_FALSE(time_bomb->activeSelf());
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);
    RunFor(30);
    // Placing, blast and verdict all lack the point here, yet the message appears once.
    EXPECT_EQ(LogCount(kNoPointLine), 1);
    EXPECT_EQ(Copies("ExplosionTemplate"), 0);
    // The blast still throws the objects: that needs no position.
    EXPECT_EQ(Drag(blast_root), 1.0f);
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());
}

TEST_F(BombTest, WithoutAnActivePlayerThereIsNoVerdict) {
    Build(true, true, /*with_player=*/false);
    ai->MissionDone();
    RunFor(30);
    EXPECT_EQ(LogCount("MissionAI: no active object tagged Player; no verdict"), 1);
    // The player matters to the verdict alone, so the explosion still appears; then neither
    // outcome is chosen.
    EXPECT_EQ(Copies("ExplosionTemplate"), 1);
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());
    EXPECT_FALSE(blood->activeSelf());
}

TEST_F(BombTest, PlacingPointRemovedDuringTheWaitIsNamedOnce) {
    Build();
    ai->MissionDone();
    RunFor(5);
    // The point is destroyed after placing but 10 s before the blast. The blast and the verdict
    // look for it again instead of reusing the earlier position, so both are skipped.
    engine.Destroy(point);
    RunFor(25);
    EXPECT_EQ(Copies("TimeBombTemplate"), 0);  // the placed copy still goes at the blast
    EXPECT_EQ(Copies("ExplosionTemplate"), 0);
    EXPECT_EQ(LogCount(kNoPointLine), 1);
    EXPECT_FALSE(Completed());
    EXPECT_FALSE(Over());
}

}  // namespace
}  // namespace missions_test
