/*
 * Checks the minimap's markers, target tracking, projection and street route, and the full-screen
 * map that stops game time. Each test builds its objects in code, and many read the result
 * straight after a change, with no frame between, because the map must already show it. The route
 * tests share a helper that keeps one map, car and objective for the whole test and moves them
 * from call to call, so they lay out the streets, if wanted, before the first call.
 */
#include <cmath>
#include <string>
#include <vector>

#include "platform/services/settings.h"
#include "platform/world/minimap.h"
#include "platform/world/traffic.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Minimap;
using platform::MinimapMarker;
using platform::TownMap;
using platform::Vector3;

class MinimapTest : public WorldTest {
  protected:
    Minimap& map() { return *make("Minimap").AddComponent<Minimap>(); }
    // The default icon matters: the route goes to an "objective" marker before one with another
    // icon, so only tests about that order pass a different name.
    platform::GameObject& marked(const std::string& name, platform::Vector3 at = {},
                                 const std::string& icon = "objective") {
        platform::GameObject& o = make(name, at);
        o.AddComponent<MinimapMarker>()->icon = icon;
        return o;
    }
    // A square block of streets 100 on a side: corners A (0, 0), B (100, 0), C (100, 100) and
    // D (0, 100), streets A-B, B-C, C-D and D-A.
    void square_of_streets() {
        auto* net = make("Traffic").AddComponent<platform::Traffic>();
        net->nodes = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
        // Node indices read in pairs, one pair per street: 0-1, 1-2, 2-3 and 3-0 close the square.
        // laneOffsets has one entry per pair, so a street added here needs an offset as well.
        net->roads = {0, 1, 1, 2, 2, 3, 3, 0};
        net->laneOffsets = {3, 3, 3, 3};
    }
    // The route of the map centred on a car at `from` to the objective at `to` (the first call
    // makes the map, the car and the objective, later ones move them).
    std::vector<Vector3> route(Vector3 from, Vector3 to) {
        // Building only once lets a test loop over several destinations with a single map and a
        // single goal marker. A second goal would leave two objectives for the map to choose
        // between.
        if (!route_map) {
            route_map = &map();
            route_map->SetTarget(&make("Car"));
            goal = &marked("Goal");
        }
        route_map->Target()->transform().set_position(from);
        goal->transform().set_position(to);
        // The positions are moved first and the route is read after a whole frame, so the answer
        // belongs to the new places.
        frames(1);
        return route_map->Route();
    }
    // Both stay null until the first call of route(), so a test may use them directly only after
    // it has asked for a route.
    Minimap* route_map = nullptr;
    platform::GameObject* goal = nullptr;
};

// Whether `way` passes (within 0.01) through `p` on the ground.
bool passes(const std::vector<Vector3>& way, Vector3 p) {
    // Looks at the listed points only, not at the stretches between them: a way from (0, 0) to
    // (100, 0) does not pass (50, 0). Height is ignored, and an empty way passes nothing.
    for (const Vector3& w : way)
        if (std::abs(w.x - p.x) < 0.01f && std::abs(w.z - p.z) < 0.01f) return true;
    return false;
}

TEST_F(MinimapTest, RemovedMarkerIsGoneAtOnceWhileTheObjectStays) {
    Minimap& m = map();
    platform::GameObject& pickup = marked("Pickup");
    platform::GameObject& station = marked("Station");
    frames(1);
    ASSERT_EQ(m.markers().size(), 2u);

    EXPECT_TRUE(Minimap::RemoveMarker(pickup));
    // No frame in between: the icon does not fade out.
    ASSERT_EQ(m.markers().size(), 1u);
    // Comparing addresses shows that the marker left over is the station's, which the count of one
    // alone would not tell.
    EXPECT_EQ(&m.markers()[0]->gameObject(), &station);
    EXPECT_FALSE(Minimap::HasMarker(pickup));
    EXPECT_TRUE(Minimap::HasMarker(station));
    EXPECT_TRUE(pickup.activeInHierarchy());
    EXPECT_EQ(engine.Find("Pickup"), &pickup);

    frames(5);
    EXPECT_EQ(m.markers().size(), 1u) << "stays removed";
    // Switching an object off and on is what hides and shows a marker that is still there, so it
    // must not revive one that was removed.
    pickup.SetActive(false);
    pickup.SetActive(true);
    EXPECT_EQ(m.markers().size(), 1u) << "reactivating the object does not bring it back";
}

TEST_F(MinimapTest, RemovingFromAnObjectWithoutMarkerReportsIt) {
    platform::GameObject& plain = make("Plain");
    EXPECT_FALSE(Minimap::RemoveMarker(plain));
    EXPECT_FALSE(Minimap::HasMarker(plain));
}

TEST_F(MinimapTest, InactiveObjectsShowNoMarker) {
    Minimap& m = map();
    platform::GameObject& next = marked("NextObjective");
    next.SetActive(false);
    // Read without a frame in between: the list has to follow SetActive itself, not the next
    // update.
    EXPECT_TRUE(m.markers().empty());
    next.SetActive(true);
    EXPECT_EQ(m.markers().size(), 1u);
}

TEST_F(MinimapTest, TracksItsTargetAndPlacesMarkersAroundIt) {
    Minimap& m = map();
    m.range = 10;
    platform::GameObject& car = make("Car", {5, 0, 5});
    platform::GameObject& goal = marked("Goal", {10, 0, 5});
    EXPECT_EQ(Minimap::instance(), &m);
    m.SetTarget(&car);
    EXPECT_EQ(m.Target(), &car);

    // With north up the goal is 5 units east of the car, and 5 / 10 of the range gives x = 0.5, y
    // = 0.
    m.rotateWithTarget = false;
    platform::Vector2 p = m.MapPosition(goal.transform().position());
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    // Heading +x: the goal lies straight ahead, at the top of the map.
    m.rotateWithTarget = true;
    // A yaw of 90 turns forward from +z to +x. The same 5 units east are now 5 units ahead, so the
    // 0.5 moves from x to y.
    car.transform().set_eulerAngles({0, 90, 0});
    p = m.MapPosition(goal.transform().position());
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);

    // The car reference dangles from here on, so only the map's own answer is checked.
    engine.DestroyImmediate(&car);
    EXPECT_EQ(m.Target(), nullptr) << "a destroyed target reads as none";
}

TEST_F(MinimapTest, TheSettingKeepsTheMapNorthUp) {
    // rotateWithTarget is left as the map comes, so the setting alone must hold north up. It is in
    // place before the map is made.
    engine.settings().Set("world.north_up", "true");
    Minimap& m = map();
    m.range = 10;
    platform::GameObject& car = make("Car");
    platform::GameObject& goal = marked("Goal", {0, 0, 5});
    m.SetTarget(&car);
    for (float yaw : {0.0f, 90.0f, 200.0f}) {
        car.transform().set_eulerAngles({0, yaw, 0});
        platform::Vector2 p = m.MapPosition(goal.transform().position());
        EXPECT_NEAR(p.x, 0.0f, 1e-5f) << "heading " << yaw;
        EXPECT_NEAR(p.y, 0.5f, 1e-5f) << "north stays up, heading " << yaw;
    }
}

// The route along the streets from the car to the objective: the shorter way round the block,
// through its corners, never across it.
TEST_F(MinimapTest, TheRouteFollowsTheStreetsTheShorterWayRound) {
    struct Case {
        const char* what;
        Vector3 to;
        std::vector<Vector3> through, not_through;
    };
    // Lengths from the car's place on its street, (20, 0): to (30, 100) it is 20 + 100 + 30 = 150
    // by the west and 80 + 100 + 70 = 250 by the east. To (100, 40) it is 80 + 40 = 120 by the one
    // corner and 280 the other way.
    const Case cases[] = {
        {"the far street, nearer its west end",
         {30, 0, 102},
         {{0, 0, 0}, {0, 0, 100}},
         {{100, 0, 0}, {100, 0, 100}}},
        {"the far street, nearer its east end",
         {80, 0, 103},
         {{100, 0, 0}, {100, 0, 100}},
         {{0, 0, 0}, {0, 0, 100}}},
        {"the east street", {98, 0, 40}, {{100, 0, 0}}, {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}}},
    };
    square_of_streets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Vector3> way = route({20, 1, -2}, c.to);
        // Car, point on its street, at least one corner, objective. The assert also guards the
        // way[1] below, since a failure here leaves the test.
        ASSERT_GE(way.size(), 4u);
        EXPECT_TRUE(passes({way.front()}, {20, 0, -2})) << "from the car";
        EXPECT_TRUE(passes({way[1]}, {20, 0, 0})) << "onto its street";
        EXPECT_TRUE(passes({way.back()}, c.to)) << "to the objective";
        for (const Vector3& p : c.through)
            EXPECT_TRUE(passes(way, p)) << "round the corner " << p.x << ", " << p.z;
        for (const Vector3& p : c.not_through)
            EXPECT_FALSE(passes(way, p)) << "the long way, by " << p.x << ", " << p.z;
        // The car is placed at y = 1, so a height copied from it would show up here.
        for (const Vector3& p : way)
            EXPECT_EQ(p.y, 0.0f) << "on the ground plane";
    }
}

TEST_F(MinimapTest, OnTheSameStreetTheRouteRunsAlongIt) {
    square_of_streets();
    const std::vector<Vector3> way = route({10, 0, 3}, {70, 0, -2});
    // Car, its nearest point on the street, the objective's nearest point, objective: no corner is
    // added when both lie on one street.
    ASSERT_EQ(way.size(), 4u);
    EXPECT_TRUE(passes({way[1]}, {10, 0, 0}));
    EXPECT_TRUE(passes({way[2]}, {70, 0, 0}));

    goal->SetActive(false);
    EXPECT_EQ(route_map->Objective(), nullptr);
    EXPECT_TRUE(route_map->Route().empty()) << "no objective shown: no route";
}

TEST_F(MinimapTest, WithoutStreetsTheRouteIsStraight) {
    const std::vector<Vector3> way = route({10, 0, 3}, {70, 0, 50});
    // square_of_streets() is not called, so there is nothing to follow and just the two ends
    // remain.
    ASSERT_EQ(way.size(), 2u);
    EXPECT_TRUE(passes({way[0]}, {10, 0, 3}));
    EXPECT_TRUE(passes({way[1]}, {70, 0, 50}));
}

TEST_F(MinimapTest, TheRouteLeadsToTheObjectiveElseToTheMarkerShown) {
    Minimap& m = map();
    // The depot is marked first on purpose: a map that simply took the first marker would choose
    // it and fail the check below.
    platform::GameObject& depot = marked("Depot", {0, 0, 50}, "depot");
    platform::GameObject& stop = marked("Stop", {20, 0, 0});
    m.SetTarget(&make("Car"));
    frames(1);
    ASSERT_NE(m.Objective(), nullptr);
    EXPECT_EQ(&m.Objective()->gameObject(), &stop) << "an objective before an earlier depot";
    stop.SetActive(false);
    ASSERT_NE(m.Objective(), nullptr);
    EXPECT_EQ(&m.Objective()->gameObject(), &depot) << "the last stop done: on to the depot";
}

// The full-screen map stops game time while it is up and gives back the scale it found.
TEST_F(MinimapTest, TheTownMapStopsTimeWhileOpen) {
    platform::GameObject& panel = make("TownMap");
    auto* view = panel.AddComponent<TownMap>();
    panel.SetActive(false);

    engine.set_timeScale(0.5f);
    view->Open();
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(view->isOpen());
    EXPECT_EQ(engine.timeScale(), 0.0f);
    // Time already stands at 0 here. If this call saved the scale again, Close would give back 0
    // instead of 0.5.
    view->Open();  // a second tap while it is up
    view->Close();
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(engine.timeScale(), 0.5f) << "the scale from before the first tap";

    view->Close();
    EXPECT_EQ(engine.timeScale(), 0.5f) << "closing a closed map leaves time alone";

    view->Open();
    engine.set_timeScale(1);  // something else resumed the game meanwhile
    // The view saved 0.5 on opening, but the scale is no longer the 0 it set, so Close must leave
    // the 1 in place.
    view->Close();
    EXPECT_EQ(engine.timeScale(), 1.0f);

    engine.set_timeScale(0);  // opened over a paused game: stays paused after
    view->Open();
    view->Close();
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

TEST_F(MinimapTest, ATownMapWithoutMinimapOrRangeIsALintProblem) {
    auto* view = make("TownMap").AddComponent<TownMap>();
    view->range = 0;
    std::vector<std::string> problems;
    view->Lint(problems);
    // The whole list is compared, so the order of the two messages counts, and one problem must
    // not hide the other.
    EXPECT_EQ(problems, (std::vector<std::string>{"minimap is not set", "range must be above 0"}));
    view->minimap = &map();
    view->range = 200;
    // Emptied so that the second check sees only what the second Lint reports.
    problems.clear();
    view->Lint(problems);
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace worldtest
