/*
 * Checks which markers the minimap lists and where it places a point relative to its target.
 * Markers are components on scene objects, and the map's list follows them as they are removed,
 * deactivated or reactivated. Removal goes through static calls that take the object, so those
 * tests need no map to call them on.
 */
#include "platform/world/minimap.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Minimap;
using platform::MinimapMarker;

class MinimapTest : public WorldTest {
  protected:
    Minimap& map() { return *make("Minimap").AddComponent<Minimap>(); }
    platform::GameObject& marked(const std::string& name, platform::Vector3 at = {}) {
        platform::GameObject& o = make(name, at);
        o.AddComponent<MinimapMarker>();
        return o;
    }
};

TEST_F(MinimapTest, RemovedMarkerIsGoneAtOnceWhileTheObjectStays) {
    Minimap& m = map();
    platform::GameObject& pickup = marked("Pickup");
    platform::GameObject& station = marked("Station");
    frames(1);
    ASSERT_EQ(m.markers().size(), 2u);

    EXPECT_TRUE(Minimap::RemoveMarker(pickup));
    // No frame in between: the icon does not fade out.
    ASSERT_EQ(m.markers().size(), 1u);
    EXPECT_EQ(&m.markers()[0]->gameObject(), &station);
    EXPECT_FALSE(Minimap::HasMarker(pickup));
    EXPECT_TRUE(Minimap::HasMarker(station));
    EXPECT_TRUE(pickup.activeInHierarchy());
    EXPECT_EQ(engine.Find("Pickup"), &pickup);

    frames(5);
    EXPECT_EQ(m.markers().size(), 1u) << "stays removed";
    // Deactivating hides a marker and activating shows it again, so this toggle would bring back
    // one that had only been hidden.
    pickup.SetActive(false);
    pickup.SetActive(true);
    EXPECT_EQ(m.markers().size(), 1u) << "reactivating the object does not bring it back";
}

TEST_F(MinimapTest, RemovingFromAnObjectWithoutMarkerReportsIt) {
    platform::GameObject& plain = make("Plain");
    // Removing nothing is no error; the result just tells the caller that there was no marker.
    EXPECT_FALSE(Minimap::RemoveMarker(plain));
    EXPECT_FALSE(Minimap::HasMarker(plain));
}

TEST_F(MinimapTest, InactiveObjectsShowNoMarker) {
    Minimap& m = map();
    platform::GameObject& next = marked("NextObjective");
    next.SetActive(false);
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

    m.rotateWithTarget = false;
    // The goal is 5 units from the car along +x and the range is 10, so x is 5 / 10 = 0.5. World z
    // becomes the map's y, which is 0 here.
    platform::Vector2 p = m.MapPosition(goal.transform().position());
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    // Heading +x: the goal lies straight ahead, at the top of the map.
    m.rotateWithTarget = true;
    // A yaw of 90 degrees turns the car from +z to +x, so the same 5 units now count as distance
    // ahead and move from the map's x to its y.
    car.transform().set_eulerAngles({0, 90, 0});
    p = m.MapPosition(goal.transform().position());
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);

    engine.DestroyImmediate(&car);
    EXPECT_EQ(m.Target(), nullptr) << "a destroyed target reads as none";
}

}  // namespace
}  // namespace worldtest
