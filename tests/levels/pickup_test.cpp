// The officer pickups and the shared model they are built on: the arrival and boarding
// timeline, repeated arrivals, arrivals out of order, frozen time, and steps the scene cannot
// carry out.

#include "level_fixture.h"
#include "levels/officer_pickups.h"

namespace leveltest {
namespace {

struct PickupCase {
    const char* name;
    bool second;          // cer2ndpickup instead of officer1pickup
    int boarding_frames;  // frames from the officer's arrival to the boarding
    float opacity_at_boarding;
};

class PickupTest : public LevelTest, public ::testing::WithParamInterface<PickupCase> {
  protected:
    void Build(bool second) {
        car = &Car();
        camera = &Object("CutsceneCamera", false);
        vehcamera = &Object("VehicleCamera");
        officer = &Walker("Officer", "officer", false);
        light = &Object("Beacon");
        next = &Object("NextStop", false);
        next->transform().set_position({40, 0, 10});
        if (second) {
            auto& p = Volume<game::cer2ndpickup>("Pickup");
            Fill(p);
            p.endgame = next;
            script = &p;
        } else {
            auto& p = Volume<game::officer1pickup>("Pickup");
            Fill(p);
            p.secndplayer = next;
            script = &p;
        }
        pickup = &script->gameObject();
        Frames(1);
    }
    void Fill(game::OfficerPickup& p) {
        p.policecar = car;
        p.camera = camera;
        p.vehcamera = vehcamera;
        p.officer = officer;
        p.light = light;
    }

    GameObject *car, *camera, *vehcamera, *officer, *light, *next, *pickup;
    game::OfficerPickup* script = nullptr;
};

TEST_P(PickupTest, FollowsTheArrivalAndBoardingTimeline) {
    const PickupCase& c = GetParam();
    Build(c.second);

    // P: the car is stopped, the beacon goes off, the screen starts darkening.
    Enter(*car, *pickup);
    EXPECT_FALSE(Driving(*car));
    EXPECT_TRUE(Kinematic(*car));
    EXPECT_FALSE(light->activeSelf());
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_LT(fader->opacity(), 0.05f);

    // P + 1: covered; the officer and the cutscene camera are on, the vehicle camera off.
    Seconds(0.98);
    EXPECT_FALSE(officer->activeSelf());
    Frames(1);
    EXPECT_TRUE(officer->activeSelf());
    EXPECT_TRUE(camera->activeSelf());
    EXPECT_FALSE(vehcamera->activeSelf());
    EXPECT_NEAR(fader->opacity(), 1.0f, 0.03f);
    Seconds(1.0);
    EXPECT_NEAR(fader->opacity(), 0.0f, 0.03f);

    // O: the car is released and the marker removed; the screen starts darkening again.
    Enter(*officer, *pickup);
    EXPECT_TRUE(Driving(*car));
    EXPECT_FALSE(Kinematic(*car));
    EXPECT_FALSE(MarkerShown(*pickup));
    EXPECT_TRUE(officer->activeSelf());

    // O + 0.1 or O + 1: boarded, one frame and not earlier.
    Frames(c.boarding_frames - 1);
    EXPECT_TRUE(officer->activeSelf());
    EXPECT_TRUE(pickup->activeSelf());
    Frames(1);
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_TRUE(next->activeSelf());
    EXPECT_TRUE(light->activeSelf());
    EXPECT_EQ(light->transform().position(), next->transform().position());
    EXPECT_TRUE(vehcamera->activeSelf());
    EXPECT_TRUE(camera->activeSelf()) << "the cutscene camera is left on";
    EXPECT_FALSE(pickup->activeSelf());
    EXPECT_NEAR(fader->opacity(), c.opacity_at_boarding, 0.03f);

    // O + 1: covered, whichever pickup; the boarding's clear starts only then. O + 2: clear.
    Frames(50 - c.boarding_frames);
    EXPECT_NEAR(fader->opacity(), 1.0f, 0.03f);
    Seconds(0.5);
    EXPECT_NEAR(fader->opacity(), 0.5f, 0.03f);
    Seconds(0.5);
    EXPECT_NEAR(fader->opacity(), 0.0f, 0.03f);
    EXPECT_EQ(fader->pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothPickups, PickupTest,
                         ::testing::Values(PickupCase{"officer1pickup", false, 5, 0.1f},
                                           PickupCase{"cer2ndpickup", true, 50, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

class OfficerPickupTest : public PickupTest {};

TEST_F(OfficerPickupTest, PlayerEnteringTwiceRunsTheStepsTwice) {
    Build(false);
    // Two colliders on the car: two enter events in one step.
    car->AddComponent<platform::BoxCollider>()->center = {0, 0, 1};
    Frames(1);
    Enter(*car, *pickup);
    EXPECT_EQ(fader->pending(), 2u) << "the second darken is queued behind the first";

    Seconds(1.0);
    // Both routines ran: two clears are queued, one running, one behind it.
    EXPECT_TRUE(officer->activeSelf());
    EXPECT_EQ(fader->pending(), 2u);
}

TEST_F(OfficerPickupTest, SecondArrivalLaterRunsItsRoutineAgain) {
    Build(false);
    Enter(*car, *pickup);
    Seconds(0.5);
    Leave(*car);
    Enter(*car, *pickup);  // at about P + 0.54
    Seconds(0.5);          // the first routine has run
    ASSERT_TRUE(officer->activeSelf());
    vehcamera->SetActive(true);
    officer->SetActive(false);
    Seconds(0.5);  // the second one too
    EXPECT_TRUE(officer->activeSelf());
    EXPECT_FALSE(vehcamera->activeSelf());
}

TEST_F(OfficerPickupTest, OfficerArrivingFirstStillBoards) {
    Build(false);
    car->GetComponent<platform::VehicleController>()->drivingEnabled = false;
    car->GetComponent<platform::Rigidbody>()->isKinematic = true;
    officer->SetActive(true);
    Enter(*officer, *pickup);
    EXPECT_TRUE(Driving(*car));
    EXPECT_FALSE(Kinematic(*car));
    EXPECT_FALSE(MarkerShown(*pickup));
    EXPECT_EQ(fader->pending(), 1u);
    Frames(5);
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_TRUE(next->activeSelf());
    EXPECT_FALSE(pickup->activeSelf());
}

// Boarding switches the point off before the car's own routine is due: that routine never
// shows the officer again nor takes the vehicle camera away.
TEST_F(OfficerPickupTest, BoardingBeforeTheOfficerIsShownEndsThatRoutineUnrun) {
    Build(false);
    Enter(*car, *pickup);
    Seconds(0.4);
    officer->SetActive(true);
    Enter(*officer, *pickup);
    Frames(5);
    ASSERT_FALSE(pickup->activeSelf());
    ASSERT_FALSE(officer->activeSelf());
    Seconds(1.0);  // past P + 1
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_FALSE(camera->activeSelf());
    EXPECT_TRUE(vehcamera->activeSelf());
}

TEST_F(OfficerPickupTest, OfficerArrivingWhileTheScreenClearsDarkensOnlyAfterIt) {
    Build(false);
    Enter(*car, *pickup);
    Seconds(1.5);  // halfway through the clear
    Enter(*officer, *pickup);
    float before = fader->opacity();
    Seconds(0.2);
    EXPECT_LT(fader->opacity(), before) << "still clearing";
    Seconds(0.5);  // the clear ended at P + 2; the darken has run since
    EXPECT_GT(fader->opacity(), 0.1f);
}

TEST_F(OfficerPickupTest, WaitsAndFadesStandStillWhileTimeIsFrozen) {
    Build(false);
    Enter(*car, *pickup);
    Seconds(0.5);
    float opacity = fader->opacity();
    engine.set_timeScale(0);
    Seconds(3.0);
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_FLOAT_EQ(fader->opacity(), opacity);
    engine.set_timeScale(1);
    Seconds(0.5);
    EXPECT_TRUE(officer->activeSelf());
}

TEST_F(OfficerPickupTest, OtherTagsChangeNothing) {
    Build(false);
    for (const char* tag : {"Player1", "Untagged", "player", "Soldier"}) {
        GameObject& other = Walker(std::string("Other-") + tag, tag);
        Enter(other, *pickup);
        Leave(other);
    }
    EXPECT_TRUE(Driving(*car));
    EXPECT_TRUE(light->activeSelf());
    EXPECT_TRUE(MarkerShown(*pickup));
    EXPECT_TRUE(pickup->activeSelf());
    EXPECT_EQ(fader->pending(), 0u);
}

TEST_F(OfficerPickupTest, StepMissingAPieceIsSkippedWholeWithOneLine) {
    Build(false);
    car->GetComponent<platform::Rigidbody>()->isKinematic = false;
    engine.DestroyImmediate(light);
    Frames(1);
    Enter(*car, *pickup);
    // Nothing of the arrival happened: the car still drives and no fade was asked for.
    EXPECT_TRUE(Driving(*car));
    EXPECT_FALSE(Kinematic(*car));
    EXPECT_EQ(fader->pending(), 0u);
    Seconds(1.5);
    EXPECT_FALSE(officer->activeSelf());
    EXPECT_EQ(Count("Pickup: officer1pickup skips \"Player\" arrival, missing light"), 1);

    Leave(*car);
    Enter(*car, *pickup);
    EXPECT_EQ(Count("Pickup: officer1pickup skips \"Player\" arrival, missing light"), 1)
        << "written once per step and reason";
}

TEST_F(OfficerPickupTest, WithoutAFaderTheStepIsSkipped) {
    Build(false);
    engine.DestroyImmediate(fader_object);
    Frames(1);
    Enter(*car, *pickup);
    EXPECT_TRUE(Driving(*car));
    EXPECT_EQ(Count("Pickup: officer1pickup skips \"Player\" arrival, missing screen fader"), 1);
}

TEST_F(OfficerPickupTest, LintNamesEveryEmptyFieldAndMissingPiece) {
    GameObject& bare = Object("BareCar");
    auto& p = Volume<game::officer1pickup>("Pickup2");
    p.policecar = &bare;
    engine.Destroy(p.gameObject().GetComponent<platform::MinimapMarker>());
    Frames(1);
    std::vector<std::string> problems;
    p.Lint(problems);
    std::vector<std::string> want = {
        "Pickup2: officer1pickup needs policecar vehicle controller",
        "Pickup2: officer1pickup needs policecar rigid body",
        "Pickup2: officer1pickup needs light",
        "Pickup2: officer1pickup needs own minimap marker",
        "Pickup2: officer1pickup needs officer",
        "Pickup2: officer1pickup needs camera",
        "Pickup2: officer1pickup needs vehcamera",
        "Pickup2: officer1pickup needs secndplayer",
    };
    EXPECT_EQ(problems, want);
}

}  // namespace
}  // namespace leveltest
