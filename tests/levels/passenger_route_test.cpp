// The bus route: the stops' fades (only at the first), the first passenger ending the boarding
// for all, an officer reaching a stop before the bus, and the end of the route.

#include "levels/passenger_route.h"
#include "level_fixture.h"

namespace leveltest {
namespace {

// Sets up a bus, two cameras, a beacon, two hidden passengers and a hidden next stop, then runs
// the stops of a bus route against them. Common wires the fields that the three stops share, and
// each test adds the ones its stop has besides. A bus arrival holds the bus, shows the passengers
// and opens the next stop; a passenger arrival releases the bus and closes the stop. The route's
// end has its own wiring and reports to the manager after a wait.
class PassengerRouteTest : public LevelTest {
  protected:
    void SetUp() override {
        // The base part goes first: it clears the preferences and makes the fader.
        LevelTest::SetUp();
        bus = &Car("Bus");
        camera = &Object("StopCamera", false);
        vehcamera = &Object("VehicleCamera");
        light = &Object("Beacon");
        p1 = &Walker("Passenger1", "officer", false);
        p2 = &Walker("Passenger2", "officer", false);
        next = &Object("NextStop", false);
        // Far from the origin, where the volumes stand, so the beacon's move to it shows.
        next->transform().set_position({0, 0, 80});
    }
    // Sets the fields by name, so the stop types need no shared base. It returns the same stop,
    // which lets a call wrap Volume() directly.
    template <class Stop>
    Stop& Common(Stop& s) {
        s.frstpsssnger = p1;
        s.bus = bus;
        s.camera = camera;
        s.vehcamera = vehcamera;
        s.light = light;
        // The stop's own object, so closing the stop turns off its volume; the end of the route is
        // given a separate one.
        s.thiscube = &s.gameObject();
        return s;
    }
    GameObject *bus, *camera, *vehcamera, *light, *p1, *p2, *next;
};

TEST_F(PassengerRouteTest, FirstStopSwitchesTheCameraInTheFrameItDarkens) {
    auto& s = Common(Volume<game::stpickuppoint>("Stop1"));
    s.secndcube = next;
    Frames(1);
    Enter(*bus, s.gameObject());
    EXPECT_EQ(fader->pending(), 1u);
    EXPECT_LT(fader->opacity(), 0.05f);
    EXPECT_TRUE(camera->activeSelf());
    EXPECT_FALSE(vehcamera->activeSelf());
    EXPECT_FALSE(Driving(*bus));
    EXPECT_TRUE(Kinematic(*bus));
    EXPECT_TRUE(next->activeSelf());
    EXPECT_EQ(light->transform().position(), next->transform().position());
    EXPECT_TRUE(light->activeSelf()) << "the route only moves the beacon";
    EXPECT_TRUE(p1->activeSelf());

    // The screen stays dark after the first fade; only the boarding below lets it clear.
    Seconds(2.0);
    EXPECT_NEAR(fader->opacity(), 1.0f, 0.03f);
    Enter(*p1, s.gameObject());
    EXPECT_FALSE(p1->activeSelf());
    EXPECT_FALSE(camera->activeSelf());
    EXPECT_TRUE(vehcamera->activeSelf());
    EXPECT_TRUE(Driving(*bus));
    EXPECT_FALSE(Kinematic(*bus));
    EXPECT_FALSE(MarkerShown(s.gameObject()));
    EXPECT_FALSE(s.gameObject().activeSelf());
    Seconds(2.0);
    EXPECT_NEAR(fader->opacity(), 0.0f, 0.03f);
}

TEST_F(PassengerRouteTest, SecondStopHasNoFadeAndTheFirstPassengerBoardsBoth) {
    auto& s = Common(Volume<game::secondpessenger>("Stop2"));
    s.second = p2;
    s.thrdcube = next;
    Frames(1);
    Enter(*bus, s.gameObject());
    EXPECT_TRUE(p1->activeSelf());
    EXPECT_TRUE(p2->activeSelf());
    EXPECT_TRUE(next->activeSelf());
    // p2 comes in while p1 is still away, and both are put aboard.
    Enter(*p2, s.gameObject());
    EXPECT_FALSE(p1->activeSelf());
    EXPECT_FALSE(p2->activeSelf());
    EXPECT_TRUE(Driving(*bus));
    EXPECT_FALSE(s.gameObject().activeSelf());
    EXPECT_EQ(fader->pending(), 0u);
    EXPECT_EQ(fader->opacity(), 0.0f);
}

TEST_F(PassengerRouteTest, ThirdStopHasNoFade) {
    auto& s = Common(Volume<game::thrdpassengerpickup>("Stop3"));
    s.gameendcube = next;
    Frames(1);
    Enter(*bus, s.gameObject());
    EXPECT_TRUE(next->activeSelf());
    EXPECT_FALSE(Driving(*bus));
    Enter(*p1, s.gameObject());
    EXPECT_TRUE(Driving(*bus));
    EXPECT_FALSE(s.gameObject().activeSelf());
    EXPECT_EQ(fader->pending(), 0u);
}

TEST_F(PassengerRouteTest, OfficerBeforeTheBusClosesTheStopWithoutOpeningTheNext) {
    auto& s = Common(Volume<game::secondpessenger>("Stop2"));
    s.second = p2;
    s.thrdcube = next;
    // Shown by hand because the bus arrival, which otherwise does it, has not happened.
    p1->SetActive(true);
    p2->SetActive(true);
    Frames(1);
    Enter(*p1, s.gameObject());
    EXPECT_FALSE(p1->activeSelf());
    EXPECT_FALSE(p2->activeSelf());
    EXPECT_FALSE(Kinematic(*bus));
    EXPECT_TRUE(Driving(*bus));
    EXPECT_FALSE(MarkerShown(s.gameObject()));
    EXPECT_FALSE(s.gameObject().activeSelf());
    EXPECT_FALSE(next->activeSelf());
}

TEST_F(PassengerRouteTest, EndOfRouteCompletesTwoSecondsLaterOnceWhateverTheArrivals) {
    game::GameManager& gm = Manager();
    GameObject& end_cube = Object("EndCube");
    end_cube.AddComponent<platform::MinimapMarker>();
    auto& e = Volume<game::levelsecndend>("RouteEnd");
    e.bus = bus;
    e.camera = camera;
    e.vehcamera = vehcamera;
    e.thiscube = &end_cube;
    Frames(1);
    // Two colliders of the bus: two arrivals in one step, two routines.
    bus->AddComponent<platform::BoxCollider>()->center = {0, 0, 1};
    Frames(1);
    Enter(*bus, e.gameObject());
    EXPECT_FALSE(Driving(*bus));
    EXPECT_TRUE(Kinematic(*bus));
    EXPECT_TRUE(camera->activeSelf());
    EXPECT_FALSE(vehcamera->activeSelf());
    EXPECT_FALSE(MarkerShown(end_cube));
    EXPECT_EQ(fader->pending(), 2u);

    // Both routines come due on the 100th frame after the arrival, yet each completion line is
    // logged once.
    Seconds(1.98);
    EXPECT_FALSE(gm.isCompleted);
    EXPECT_TRUE(end_cube.activeSelf());
    Frames(1);
    EXPECT_TRUE(gm.isCompleted);
    EXPECT_FALSE(end_cube.activeSelf());
    EXPECT_EQ(Count("Level Complete Fun"), 1);
    EXPECT_EQ(Count("Level Complete"), 1);
    EXPECT_TRUE(e.gameObject().activeSelf()) << "the end of the route never switches off";
    // Time keeps running after this goal, which the clearing needs, since fades stand still at
    // time scale 0.
    EXPECT_EQ(engine.timeScale(), 1.0f);
    Seconds(0.5);
    EXPECT_LT(fader->opacity(), 1.0f) << "the screen clears";
}

}  // namespace
}  // namespace leveltest
