// Openings, arrival points and goals: what a goal reports and freezes, repeated reports, the
// level 7 counter, the level 8 goal on leaving, and the openings holding the car.

#include "levels/level_triggers.h"
#include "level_fixture.h"

namespace leveltest {
namespace {

// Builds level triggers in a bare scene, wires their fields to plain objects, then moves tagged
// objects in and out and reads what changed: active flags, driving, markers, log lines, fade and
// time scale. One frame is run after building and before the first arrival, so that start-up steps
// are done. Goals report completion to the manager, so their tests create one first, except the
// last, which checks its absence. A frame lasts 0.02 s, so a two-second wait is 100 frames;
// several timing checks stop one frame short and then run one more.
class LevelTriggersTest : public LevelTest {};

TEST_F(LevelTriggersTest, OfficerGoalsHideTheirObjectAndReportOnce) {
    game::GameManager& gm = Manager();
    GameObject& figure = Object("PlayerFigure");
    GameObject& prop = Object("Prop");
    auto& g1 = Volume<game::leveloneend>("Goal1", {0, 0, 0});
    g1.player = &figure;
    auto& g4 = Volume<game::end2oflevel4>("Goal4", {30, 0, 0});
    g4.a = &prop;
    GameObject& officer = Walker("Officer");
    Frames(1);
    // Three arrivals at two goals must still give one of each completion line. The volumes are 6
    // wide and 30 apart, so an officer in one is never also in the other.
    Enter(officer, g1.gameObject());
    Leave(officer);
    Enter(officer, g1.gameObject());
    Enter(officer, g4.gameObject());
    EXPECT_FALSE(figure.activeSelf());
    EXPECT_FALSE(prop.activeSelf());
    EXPECT_TRUE(gm.isCompleted);
    EXPECT_EQ(Count("Level Complete Fun"), 1);
    EXPECT_EQ(Count("Level Complete"), 1);
}

// The goals that freeze game time do it in the step they complete the level.
TEST_F(LevelTriggersTest, FreezingGoalsCompleteAndStopTimeAtOnce) {
    // A goal is built only when its case runs, because the scene is unloaded at the top of each
    // round and a goal made along with the table would go with it.
    struct Case {
        const char* name;
        std::function<GameObject&()> make;
    };
    // Set only by the level6end case, through the reference capture; a non-null value turns on the
    // beacon and marker checks in the loop.
    GameObject* light = nullptr;
    std::vector<Case> cases = {
        {"endlevel5",
         [&]() -> GameObject& { return Volume<game::endlevel5>("Goal5").gameObject(); }},
        {"level6end",
         [&]() -> GameObject& {
             auto& g = Volume<game::level6end>("Goal6");
             light = &Object("Beacon");
             g.light = light;
             return g.gameObject();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh scene and an empty log, or the completion line of the first case
        // would be counted in the second. The fader from SetUp goes with the old scene, so it is
        // made again.
        engine.unload_scene();
        engine.log().clear();
        game::Preferences::DropInstanceForTests();
        fader_object = &engine.CreateObject("ScreenFader");
        fader = fader_object->AddComponent<platform::ScreenFader>();
        light = nullptr;
        // Manager() ends by setting the time scale to 1, so a 0 left by the previous case cannot
        // satisfy the check below.
        game::GameManager& gm = Manager();
        GameObject& goal = c.make();
        GameObject& car = Car();
        Frames(1);
        Enter(car, goal);
        EXPECT_TRUE(gm.isCompleted);
        EXPECT_EQ(engine.timeScale(), 0.0f);
        EXPECT_EQ(Count("Level Complete"), 1);
        if (light) {
            EXPECT_FALSE(light->activeSelf());
            EXPECT_FALSE(MarkerShown(goal));
        }
    }
}

TEST_F(LevelTriggersTest, Level7GoalNeedsOverASecondWithoutAnyoneLeaving) {
    game::GameManager& gm = Manager();
    auto& goal = Volume<game::leve7end>("Goal7");
    GameObject& player = Walker("Officer", "Player");
    GameObject& passer = Walker("Passer", "Untagged");
    Frames(1);

    // 0.9 s, out and back in: the count starts again from 1.
    Enter(player, goal.gameObject());
    // The entering frame adds nothing, then 45 frames add 0.02 each: 1 + 0.9 = 1.9.
    Seconds(0.9);
    EXPECT_NEAR(goal.a, 1.9f, 1e-4);
    Leave(player);
    EXPECT_EQ(goal.a, 1.0f);
    Enter(player, goal.gameObject());
    // The player has now been inside for 1.8 s in all, so only the reset on leaving keeps the
    // level open.
    Seconds(0.9);
    EXPECT_FALSE(gm.isCompleted);

    // Anyone leaving resets it, whatever the tag.
    Enter(passer, goal.gameObject());
    Leave(passer);
    // Leaving comes first in a step, the player's stay of that step after it.
    EXPECT_NEAR(goal.a, 1.02f, 1e-4);
    // From 1.02 these 45 frames reach 1.92, still short; the next ten would take it to 2.12, so
    // the goal fires between those values.
    Seconds(0.9);
    EXPECT_FALSE(gm.isCompleted);
    Seconds(0.2);
    EXPECT_TRUE(gm.isCompleted);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    EXPECT_FALSE(MarkerShown(goal.gameObject()));
}

TEST_F(LevelTriggersTest, Level7GoalCountsEachPlayerStayingSoTwoFireInHalfTheTime) {
    game::GameManager& gm = Manager();
    auto& goal = Volume<game::leve7end>("Goal7");
    GameObject& player = Walker("Officer", "Player");
    GameObject& second = Walker("Double", "Player");
    Frames(1);
    // Placed without running a frame, so both players come in during the one frame that Enter
    // runs. Each then adds 0.02 per frame: 24 frames give 1.96, and three more would give 2.08.
    Place(second, goal.transform().position());
    Enter(player, goal.gameObject());
    Seconds(0.48);
    EXPECT_FALSE(gm.isCompleted);
    Seconds(0.06);
    EXPECT_TRUE(gm.isCompleted);
}

TEST_F(LevelTriggersTest, Level8GoalCompletesOnlyWhenThePlayerLeaves) {
    game::GameManager& gm = Manager();
    GameObject& car = Car();
    auto& goal = Volume<game::levelend8>("Goal8");
    goal.vehobj = &car;
    GameObject& officer = Walker("Officer");
    Frames(1);
    Enter(car, goal.gameObject());
    // An officer coming and going and a second of waiting must not complete the level; leaving
    // counts only for the player.
    Enter(officer, goal.gameObject());
    Leave(officer);
    Seconds(1.0);
    EXPECT_FALSE(gm.isCompleted);
    EXPECT_TRUE(Driving(car));
    Leave(car);
    EXPECT_TRUE(gm.isCompleted);
    EXPECT_FALSE(Driving(car));
}

TEST_F(LevelTriggersTest, Level1ArrivalHoldsTheCarAndShowsTheOfficerTwoSecondsLater) {
    GameObject& car = Car();
    GameObject& vehcam = Object("VehicleCamera");
    GameObject& mycam = Object("Cutscene", false);
    GameObject& officer = Walker("Officer", "officer", false);
    GameObject& marked = Object("Marked");
    marked.AddComponent<platform::MinimapMarker>();
    GameObject& light = Object("Beacon");
    auto& arrival = Volume<game::endleveone>("Arrival1");
    arrival.vehcam = &vehcam;
    arrival.vehcar = &car;
    arrival.mycam = &mycam;
    arrival.oficr = &officer;
    arrival.a = &marked;
    arrival.light = &light;
    Frames(1);
    Enter(car, arrival.gameObject());
    EXPECT_TRUE(Kinematic(car));
    EXPECT_TRUE(Driving(car)) << "driving goes off only after the wait";
    EXPECT_EQ(fader->pending(), 1u);
    // Enter ran the arrival frame; 99 frames later the officer is still hidden, and the 100th
    // reaches the two seconds.
    Seconds(1.98);
    EXPECT_FALSE(officer.activeSelf());
    Frames(1);
    EXPECT_TRUE(officer.activeSelf());
    EXPECT_TRUE(mycam.activeSelf());
    EXPECT_FALSE(vehcam.activeSelf());
    EXPECT_FALSE(light.activeSelf());
    EXPECT_FALSE(MarkerShown(marked));
    EXPECT_FALSE(Driving(car));
    EXPECT_TRUE(Kinematic(car));
    EXPECT_TRUE(arrival.gameObject().activeSelf());
}

TEST_F(LevelTriggersTest, Level4OpeningHoldsTheCarAndRunsAgainOnEachOfficer) {
    GameObject& car = Car();
    GameObject& camera = Object("Cutscene", false);
    GameObject& vehcamera = Object("VehicleCamera");
    GameObject& officer = Walker("Officer");
    auto& opening = Volume<game::level4start>("Opening4");
    opening.policecar = &car;
    opening.camera = &camera;
    opening.vehcamera = &vehcamera;
    opening.officer = &officer;
    Frames(1);
    EXPECT_TRUE(camera.activeSelf());
    EXPECT_FALSE(vehcamera.activeSelf());
    EXPECT_FALSE(Driving(car));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The first officer is switched off by round one, so another tagged officer has to make
        // the second arrival.
        GameObject& walker = round == 0 ? officer : Walker("Officer2");
        Enter(walker, opening.gameObject());
        EXPECT_FALSE(officer.activeSelf());
        EXPECT_EQ(fader->pending(), 1u);
        Seconds(2.0);
        EXPECT_TRUE(vehcamera.activeSelf());
        EXPECT_FALSE(camera.activeSelf());
        EXPECT_TRUE(Driving(car));
        EXPECT_FALSE(Kinematic(car)) << "the opening never touches the kinematic setting";
        // Gives the fade time to finish, so that the next round's pending count of 1 is its own
        // darkening alone.
        Seconds(1.0);
        // Turned on again so that the next round's check sees a new switch-off and not the one
        // from this round.
        camera.SetActive(true);
    }
}

// The on-start step and the routine `start` are told apart in the skip line, and a skipped
// routine block leaves the car held and the cameras as they were.
TEST_F(LevelTriggersTest, Level4OpeningSkipsNameTheStepThatCouldNotRun) {
    Volume<game::level4start>("Bare4", {60, 0, 0});
    GameObject& car = Car();
    GameObject& camera = Object("Cutscene", false);
    GameObject& vehcamera = Object("VehicleCamera");
    GameObject& officer = Walker("Officer");
    auto& opening = Volume<game::level4start>("Opening4");
    opening.policecar = &car;
    opening.camera = &camera;
    opening.vehcamera = &vehcamera;
    opening.officer = &officer;
    Frames(1);
    // The officer field is empty too, but the on-start step does not use it and so does not name
    // it.
    EXPECT_EQ(Count("Bare4: level4start skips on start, missing camera, vehcamera, policecar"), 1);

    // Destroyed after the on-start step has succeeded, so only the routine that follows the
    // officer's arrival finds it gone.
    engine.DestroyImmediate(&camera);
    Frames(1);
    Enter(officer, opening.gameObject());
    Seconds(2.0);
    EXPECT_EQ(Count("Opening4: level4start skips start, missing camera"), 1);
    EXPECT_FALSE(Driving(car));
    EXPECT_FALSE(vehcamera.activeSelf());
    Seconds(1.0);
    EXPECT_NEAR(fader->opacity(), 1.0f, 1e-6) << "no clear was asked for";
}

TEST_F(LevelTriggersTest, Level4ArrivalLeavesNoCameraOnForTwoSeconds) {
    GameObject& car = Car();
    GameObject& camera = Object("Cutscene", false);
    GameObject& vehcamera = Object("VehicleCamera");
    GameObject& officer = Object("Officer", false);
    GameObject& light = Object("Beacon");
    auto& arrival = Volume<game::end1oflevel4>("Arrival4");
    arrival.policecar = &car;
    arrival.camera = &camera;
    arrival.vehcamera = &vehcamera;
    arrival.officer = &officer;
    arrival.light = &light;
    Frames(1);
    Enter(car, arrival.gameObject());
    EXPECT_TRUE(officer.activeSelf());
    // The vehicle camera goes off at the arrival and the cutscene camera comes on 100 frames
    // later. Unlike the level 1 arrival, driving stops at once and the body is not made kinematic.
    EXPECT_FALSE(vehcamera.activeSelf());
    EXPECT_FALSE(camera.activeSelf());
    EXPECT_FALSE(Driving(car));
    EXPECT_FALSE(Kinematic(car));
    EXPECT_FALSE(MarkerShown(arrival.gameObject()));
    Seconds(1.98);
    EXPECT_FALSE(camera.activeSelf());
    Frames(1);
    EXPECT_TRUE(camera.activeSelf());
    EXPECT_FALSE(light.activeSelf());
}

TEST_F(LevelTriggersTest, Level6OpeningHandsTheCarOverASecondAfterTheOfficer) {
    GameObject& car = Car();
    GameObject& vehcam = Object("VehicleCamera");
    GameObject& mycam = Object("Cutscene");
    GameObject& o1 = Walker("Officer1");
    GameObject& o2 = Walker("Officer2");
    GameObject& prisoner = Walker("Prisoner", "Untagged");
    auto& opening = Volume<game::level6start>("Opening6");
    opening.vehcam = &vehcam;
    opening.vehcar = &car;
    opening.mycam = &mycam;
    opening.oficr1 = &o1;
    opening.officer2 = &o2;
    opening.prisoner1 = &prisoner;
    Frames(1);
    EXPECT_FALSE(Driving(car));
    EXPECT_FALSE(vehcam.activeSelf());
    Enter(prisoner, opening.gameObject());
    EXPECT_TRUE(mycam.activeSelf()) << "the prisoner carries no officer tag";
    // This walker does carry the officer tag. Its entry hides both officers, the prisoner and the
    // cutscene camera in the same frame, while the car waits 50 frames more.
    Enter(o2, opening.gameObject());
    EXPECT_FALSE(mycam.activeSelf());
    EXPECT_FALSE(o1.activeSelf());
    EXPECT_FALSE(o2.activeSelf());
    EXPECT_FALSE(prisoner.activeSelf());
    Seconds(0.98);
    EXPECT_FALSE(Driving(car));
    Frames(1);
    EXPECT_TRUE(Driving(car));
    EXPECT_TRUE(vehcam.activeSelf());
    EXPECT_FALSE(opening.gameObject().activeSelf());
}

TEST_F(LevelTriggersTest, LevelCheckReleasesTheCarAtOnceWithoutFade) {
    GameObject& car = Car();
    GameObject& vehcam = Object("VehicleCamera");
    GameObject& mycam = Object("Cutscene");
    GameObject& o1 = Walker("Officer1");
    GameObject& o2 = Walker("Officer2");
    auto& opening = Volume<game::levelcheck>("Check");
    opening.vehcam = &vehcam;
    opening.vehcar = &car;
    opening.mycam = &mycam;
    opening.oficr = &o1;
    opening.officer = &o2;
    Frames(1);
    EXPECT_FALSE(Driving(car));
    EXPECT_FALSE(vehcam.activeSelf());
    Enter(o1, opening.gameObject());
    EXPECT_TRUE(Driving(car));
    EXPECT_TRUE(vehcam.activeSelf());
    EXPECT_FALSE(mycam.activeSelf());
    EXPECT_FALSE(o1.activeSelf());
    EXPECT_FALSE(o2.activeSelf());
    EXPECT_EQ(fader->pending(), 0u);
    // Unlike the level 6 opening, the volume stays on after it has released the car.
    EXPECT_TRUE(opening.gameObject().activeSelf());
}

TEST_F(LevelTriggersTest, GoalWithoutAManagerIsSkippedAndDoesNotFreezeTime) {
    auto& goal = Volume<game::endlevel5>("Goal5");
    GameObject& car = Car();
    Frames(1);
    Enter(car, goal.gameObject());
    // The arrival is skipped as a whole, so time is not frozen for a completion that nothing
    // records.
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_EQ(Count("Goal5: endlevel5 skips \"Player\" arrival, missing GameManager"), 1);
}

}  // namespace
}  // namespace leveltest
