// Wheels spinning by a fixed angle per frame and textures scrolling with the game time.

#include <gtest/gtest.h>

#include "camera/movers.h"
#include "platform/render/render.h"
#include "tests/camera/camera_fixture.h"

namespace cameratest {
namespace {

using platform::Quaternion;
using platform::Vector3;

// Turns about different axes do not commute, so the rows with several axes pin down the order x,
// y, z within a frame as well as the angles.
TEST_F(EngineTest, WheelTurnsAboutEachSetAxisInOrderEveryFrame) {
    struct Case {
        const char* what;
        bool x, y, z;
        float direction;
    };
    const Case cases[] = {
        {"x then z, reversed", true, false, true, -1},
        {"y only", false, true, false, 1},
        {"all three", true, true, true, 1},
    };
    for (const Case& c : cases) {
        auto& wheel = make(c.what);
        // The tilted start makes the wheel's own x and z axes differ from the world's, so turning
        // about world axes would not match in the rows that use them.
        wheel.transform().set_localRotation(Quaternion::Euler(0, 30, 0));
        auto* m = wheel.AddComponent<game::WheelMover>();
        m->X = c.x, m->Y = c.y, m->Z = c.z, m->direction = c.direction;
        frames(2);
        // The same turns applied by hand, one after the other in the object's own frame.
        Quaternion expected = Quaternion::Euler(0, 30, 0);
        // Each set axis gets 10 degrees a frame. For the reversed row the two frames are x -10, z
        // -10, x -10, z -10, applied after the starting 30 about y.
        const float a = 10 * c.direction;
        for (int f = 0; f < 2; ++f) {
            if (c.x) expected = expected * Quaternion::Euler(a, 0, 0);
            if (c.y) expected = expected * Quaternion::Euler(0, a, 0);
            if (c.z) expected = expected * Quaternion::Euler(0, 0, a);
        }
        // Comparing by the angle between the two rotations leaves room for rounding in the chained
        // products.
        EXPECT_LT(Quaternion::Angle(wheel.transform().localRotation(), expected), 1e-2f) << c.what;
        engine.Destroy(&wheel);
    }
}

TEST_F(EngineTest, WheelAngleDoesNotDependOnFrameTime) {
    auto& wheel = make("w");
    wheel.AddComponent<game::WheelMover>()->X = true;
    // Three frames give 3 * 10 = 30 degrees although each lasts 0.1 s. If the angle grew with
    // time, frames five times the usual 0.02 s would turn the wheel much further.
    frames(3, 0.1);
    EXPECT_LT(Quaternion::Angle(wheel.transform().localRotation(), Quaternion::Euler(30, 0, 0)),
              1e-2f);
}

TEST_F(EngineTest, UvScrollMovesOnlyItsOwnCopyOfTheMaterial) {
    // The shared material sits on an object of its own, so the count of materials on the belt at
    // the end sees nothing but the copy made for scrolling.
    auto& assets = make("Materials");
    auto* shared = assets.AddComponent<platform::Material>();
    shared->color = platform::Color(0.2f, 0.4f, 0.6f, 1);
    auto& belt = make("Belt");
    auto* belt_renderer = belt.AddComponent<platform::MeshRenderer>();
    belt_renderer->sharedMaterial = shared;
    belt.AddComponent<game::UvScroll>();
    auto& wall = make("Wall");
    auto* wall_renderer = wall.AddComponent<platform::MeshRenderer>();
    wall_renderer->sharedMaterial = shared;

    // 500 frames of 0.02 s make 10 s. An offset of -5 on both axes means a default speed of 0.5
    // per second, applied with a negative sign and not wrapped into 0..1.
    frames(500);  // 10 s of game time
    platform::Material* own = belt_renderer->currentMaterial();
    ASSERT_NE(own, shared);
    EXPECT_NEAR(own->mainTextureOffset().x, -5.0f, 1e-3f);
    EXPECT_NEAR(own->mainTextureOffset().y, -5.0f, 1e-3f);
    EXPECT_EQ(own->color, shared->color) << "the copy starts from the shared material";
    EXPECT_EQ(shared->mainTextureOffset(), platform::Vector2{});
    // The wall has no scroller, so its renderer goes on using the shared material itself.
    EXPECT_EQ(wall_renderer->currentMaterial(), shared);
    EXPECT_EQ(belt.GetComponents<platform::Material>().size(), 1u) << "one copy, made once";
}

TEST_F(EngineTest, UvScrollStandsStillAtScaleZeroAndWithoutRenderer) {
    auto& belt = make("Belt");
    auto* r = belt.AddComponent<platform::MeshRenderer>();
    auto* s = belt.AddComponent<game::UvScroll>();
    // The offset runs against the sign of the speed: after 1 s, speeds 1 and -2 give -1 and 2.
    s->scrollSpeed_u = 1, s->scrollSpeed_v = -2;
    frames(50);  // 1 s
    const platform::Vector2 at_one = r->currentMaterial()->mainTextureOffset();
    EXPECT_NEAR(at_one.x, -1.0f, 1e-4f);
    EXPECT_NEAR(at_one.y, 2.0f, 1e-4f);
    // With the scale at 0 game time stands still, so the offset must be exactly equal to the
    // earlier one, with no tolerance.
    engine.set_timeScale(0);
    frames(50);
    EXPECT_EQ(r->currentMaterial()->mainTextureOffset(), at_one);

    auto& bare = make("Bare");
    bare.AddComponent<game::UvScroll>();
    // Time has to run again here, so that the missing renderer is the only reason why no material
    // copy appears.
    engine.set_timeScale(1);
    frames(2);
    EXPECT_TRUE(bare.GetComponents<platform::Material>().empty());
}

TEST_F(EngineTest, PonitClearsItsFlagOnStart) {
    auto& o = make("p");
    auto* p = o.AddComponent<game::Ponit>();
    // The flag is set before the first frame, because the start call that clears it comes with
    // that frame.
    p->Assigned = true;
    frames(1);
    EXPECT_FALSE(p->Assigned);
}

}  // namespace
}  // namespace cameratest
