// Town traffic on a small street plan built in code, through the real loop: cars keep their
// lanes, stop behind what is ahead, take their turns the same way every run, turn round where a
// street ends, are pushed by a bump and never flung, and pass volumes unseen; passers-by wait at
// a crossing while a vehicle is near.

#include <cmath>
#include <string>
#include <vector>

#include "platform/services/settings.h"
#include "platform/world/traffic.h"
#include "platform/world/vehicle.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Passerby;
using platform::Traffic;
using platform::TrafficCar;
using platform::Vector3;

// A north-south street from z = -100 to z = 200 along x = 0 and an east-west one along z = 100
// from x = 0 to x = 150: a T junction at (0, 100), three street ends. Lanes 3 right of the middle.
class TrafficTest : public WorldTest {
  public:
    void SetUp() override {
        ground();
        root = &make("Traffic");
        traffic = root->AddComponent<Traffic>();
        traffic->nodes = {{0, 0, -100}, {0, 0, 100}, {0, 0, 200}, {150, 0, 100}};
        traffic->roads = {0, 1, 1, 2, 1, 3};
        traffic->laneOffsets = {3, 3, 3};
    }
    TrafficCar& car(const std::string& name, Vector3 at, float yaw, float speed = 8, int seed = 0) {
        platform::GameObject& o = engine.CreateObject(name, root);
        o.transform().set_position(at);
        o.transform().set_eulerAngles({0, yaw, 0});
        auto* box = o.AddComponent<platform::BoxCollider>();
        box->size = {2, 1.2f, 4.5f};
        box->set_enabled(false);
        auto* rb = o.AddComponent<platform::Rigidbody>();
        rb->mass = 1200;
        rb->set_enabled(false);
        auto* c = o.AddComponent<TrafficCar>();
        c->speed = speed;
        c->seed = seed;
        return *c;
    }
    // The player's car: a vehicle the test drives through its inputs.
    platform::VehicleController& player(Vector3 at, float yaw = 0) {
        platform::GameObject& o = make("PlayerCar", at);
        o.transform().set_eulerAngles({0, yaw, 0});
        o.set_tag("Player");
        o.AddComponent<platform::BoxCollider>()->size = {2, 1.5f, 4.5f};
        o.AddComponent<platform::Rigidbody>()->mass = 1200;
        auto* v = o.AddComponent<platform::VehicleController>();
        v->playerControlled = false;
        return *v;
    }
    static Vector3 at(const TrafficCar& c) { return c.transform().position(); }
    void step() { frames(1); }

    platform::GameObject* root = nullptr;
    Traffic* traffic = nullptr;
};

// Another world of the same plan, for runs side by side.
struct FreshTown : TrafficTest {
    FreshTown() { SetUp(); }
    void TestBody() override {}
};

TEST_F(TrafficTest, ACarKeepsToItsLaneAtItsCruisingSpeed) {
    TrafficCar& c = car("Car", {3, 0.8f, -60}, 0);
    seconds(6);
    EXPECT_NEAR(at(c).x, 3.0f, 0.05f) << "right of the middle, on its lane";
    EXPECT_NEAR(c.currentSpeed(), 8.0f, 0.01f);
    // From rest at 3 units per second squared up to 8 (in 8 / 3 s), then 8 a second:
    // 8 * 6 - 8 * (8 / 3) / 2 = 37.3 units.
    EXPECT_NEAR(at(c).z, -60 + 37.33f, 0.5f);
    EXPECT_NEAR(at(c).y, 0.8f, 1e-4f);
    EXPECT_FALSE(c.physical()) << "no player's vehicle near: moved by its pose";
}

TEST_F(TrafficTest, CarsStopBehindThePlayersCarAndBehindEachOther) {
    player({3, 0.8f, 40});
    TrafficCar& first = car("First", {3, 0.8f, -40}, 0);
    TrafficCar& second = car("Second", {3, 0.8f, -60}, 0, 10);
    seconds(20);
    // Bumper to bumper: the car 2.25 long each way, the player's as long.
    const float gap1 = 40 - at(first).z - 4.5f;
    const float gap2 = at(first).z - at(second).z - 4.5f;
    EXPECT_GT(gap1, 1.5f);
    EXPECT_LT(gap1, 4.0f);
    EXPECT_GT(gap2, 1.5f);
    EXPECT_LT(gap2, 4.0f);
    EXPECT_NEAR(first.currentSpeed(), 0.0f, 0.05f);
    EXPECT_NEAR(second.currentSpeed(), 0.0f, 0.05f);
    EXPECT_TRUE(first.physical()) << "this near the player's car it is a body";
    EXPECT_FALSE(second.physical());
}

TEST_F(TrafficTest, ABumpFromBehindPushesTheCarButNeverFlingsIt) {
    TrafficCar& c = car("Car", {3, 0.8f, 60}, 0, 0.0f);  // stands still in its lane
    platform::VehicleController& v = player({3, 0.8f, 48});
    v.SetInputs(1, 0, 0);
    seconds(1.6);
    v.SetInputs(0, 1, 0);
    float highest = 0, fastest = 0, most_tilt = 0;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        highest = std::max(highest, std::fabs(at(c).y - 0.8f));
        fastest = std::max(fastest, c.currentSpeed());
        most_tilt = std::max(most_tilt, Vector3::Angle(c.transform().up(), Vector3::up()));
    }
    EXPECT_GT(at(c).z, 61.0f) << "pushed forward";
    EXPECT_LT(highest, 0.05f) << "not lifted off the road";
    EXPECT_LT(most_tilt, 1.0f) << "not tipped";
    EXPECT_LE(fastest, 14.01f) << "not thrown";
    EXPECT_NEAR(at(c).x, 3.0f, 1.0f) << "still about its lane";
}

TEST_F(TrafficTest, TurnsAreTheSameRunAfterRunAndRoundAStreetEnd) {
    auto run = [](int seed) {
        FreshTown t;
        TrafficCar& c = t.car("Car", {3, 0.8f, 40}, 0, 8, seed);
        std::vector<int> lanes;
        for (int i = 0; i < 3000; ++i) {
            t.step();

            if (lanes.empty() || lanes.back() != c.lane()) lanes.push_back(c.lane());
        }
        return std::make_pair(lanes, at(c));
    };
    const auto a = run(1), b = run(1);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second.x, b.second.x);
    EXPECT_EQ(a.second.z, b.second.z);
    // In a minute at 8 units a second it comes to the junction, takes a road on, reaches its
    // end and turns round: more than two lanes, each leaving where the last one ended.
    ASSERT_GE(a.first.size(), 3u);
    FreshTown t;
    t.car("Probe", {3, 0.8f, 40}, 0);
    t.step();
    const auto& lanes = t.traffic->lanes();
    for (size_t i = 1; i < a.first.size(); ++i)
        EXPECT_EQ(lanes[a.first[i]].from, lanes[a.first[i - 1]].to) << "lane " << i;
    bool back = false;
    for (size_t i = 1; i < a.first.size(); ++i)
        back |= lanes[a.first[i]].to == lanes[a.first[i - 1]].from;
    EXPECT_TRUE(back) << "turned round where a street ends";
    // Other seeds take the other way at the junction: east, along its lane 3 south of the
    // middle of the east street.
    bool east = false;
    for (int seed = 0; seed < 6 && !east; ++seed) {
        const auto r = run(seed);
        for (int l : r.first)
            east |= lanes[l].to == 3;
    }
    EXPECT_TRUE(east);
}

TEST_F(TrafficTest, CarsPassVolumesWithoutATriggerEventEvenAsBodies) {
    platform::GameObject& v = volume("Goal", {3, 1, 20}, {5, 4, 10});
    auto* counter = v.AddComponent<TriggerCounter>();
    player({-3, 0.8f, 20}, 180);  // parked on the other lane, beside the volume
    TrafficCar& c = car("Car", {3, 0.8f, -20}, 0);
    bool was_physical = false;
    for (int i = 0; i < 500; ++i) {
        frames(1);
        was_physical |= c.physical();
    }
    EXPECT_GT(at(c).z, 40.0f);
    EXPECT_TRUE(was_physical) << "it passed the player's car as a body";
    EXPECT_EQ(counter->enters, 0);
    EXPECT_EQ(counter->exits, 0);
}

TEST_F(TrafficTest, ACarWithNoLaneNearIsLeftOutWithOneLine) {
    TrafficCar& lost = car("Lost", {60, 0.8f, 0}, 0);
    TrafficCar& fine = car("Fine", {3, 0.8f, 0}, 0);
    frames(100);
    EXPECT_FALSE(lost.gameObject().activeSelf());
    EXPECT_EQ(engine.log().count("Traffic: Traffic/Lost at [60, 0] has no lane within 4 units; "
                                 "it is left out"),
              1);
    EXPECT_GT(at(fine).z, 1.0f);
    EXPECT_EQ(traffic->cars().size(), 1u);
}

TEST_F(TrafficTest, TheSettingSwitchesTheTrafficOff) {
    engine.settings().Set("world.traffic", "false");
    TrafficCar& c = car("Car", {3, 0.8f, 0}, 0);
    frames(100);
    EXPECT_FALSE(c.gameObject().activeInHierarchy());
    EXPECT_TRUE(root->activeInHierarchy()) << "the street network stays for the maps";
    EXPECT_EQ(at(c).z, 0.0f);
}

TEST_F(TrafficTest, APasserbyWaitsAtTheCrossingWhileAVehicleIsNear) {
    // Round the north street's stretch: up the east pavement, over to the west at z = 60.
    platform::GameObject& o = engine.CreateObject("Walker", root);
    auto* p = o.AddComponent<Passerby>();
    p->path = {{8.5f, 0.15f, 50}, {8.5f, 0.15f, 60}, {-8.5f, 0.15f, 60}, {-8.5f, 0.15f, 50}};
    p->crossings = {1, 3};
    p->speed = 2;
    platform::VehicleController& v = player({3, 0.8f, 66}, 180);  // standing by the crossing
    seconds(6);
    EXPECT_TRUE(p->waiting());
    EXPECT_EQ(p->leg(), 0);
    EXPECT_NEAR(o.transform().position().x, 8.5f, 1e-3f) << "still on the kerb";
    // The car drives off south, out of reach: the crossing starts.
    v.SetInputs(1, 0, 0);
    seconds(6);
    EXPECT_FALSE(p->waiting());
    EXPECT_GE(p->leg(), 1);
    EXPECT_LT(o.transform().position().x, 8.0f);
}

}  // namespace
}  // namespace worldtest
