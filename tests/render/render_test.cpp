// Rendering state: world bounds at the object's pose, visibility in the main camera's view, and
// the renderer's own material copy beside the shared one.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/world/camera.h"

namespace {

using platform::Quaternion;
using platform::Vector3;

class RenderTest : public ::testing::Test {
  protected:
    // The engine creates the object and the caller gets a reference, so several objects can be
    // held and moved within one test. Leaving out the position puts the object at the origin.
    platform::GameObject& make(const char* name, Vector3 at = {}) {
        auto& o = engine.CreateObject(name);
        o.transform().set_position(at);
        return o;
    }
    platform::Engine engine;
};

// Compares component by component with a tolerance, because rotating a box through a quaternion
// leaves small rounding errors that exact equality would reject.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(RenderTest, WorldBoundsFollowPositionRotationAndScale) {
    auto& o = make("Box", {1, 2, 3});
    auto* r = o.AddComponent<platform::MeshRenderer>();
    r->center = {0, 1, 0};
    r->size = {2, 2, 4};
    // The local center is an offset from the object: (1, 2, 3) plus (0, 1, 0) gives (1, 3, 3).
    ExpectNear(r->bounds().center, {1, 3, 3});
    ExpectNear(r->bounds().size(), {2, 2, 4});
    o.transform().set_localScale({2, 1, 1});
    ExpectNear(r->bounds().size(), {4, 2, 4});
    o.transform().set_rotation(Quaternion::Euler(0, 90, 0));  // x and z swap places
    // With x scaled to 4 and z already 4, the quarter turn changes nothing here. The unscaled 2 by
    // 4 footprint below is what shows the swap.
    ExpectNear(r->bounds().size(), {4, 2, 4});
    o.transform().set_localScale({1, 1, 1});
    ExpectNear(r->bounds().size(), {4, 2, 2});
    o.transform().set_rotation(Quaternion::Euler(0, 45, 0));
    // An axis-aligned box around a turned one needs the half extent 1*cos45 + 2*sin45, about 2.12,
    // on x, so the full size is about 4.24.
    const float diag = (1 + 2) * 0.70710678f * 2;  // half extents 1 and 2 turned by 45 degrees
    EXPECT_NEAR(r->bounds().size().x, diag, 1e-4f);
}

TEST_F(RenderTest, VisibleOnlyInsideTheMainCamerasView) {
    auto& o = make("Model", {0, 0, 10});
    auto* r = o.AddComponent<platform::SkinnedMeshRenderer>();
    EXPECT_FALSE(r->isVisible()) << "no camera";
    auto& cam = make("Main Camera");
    cam.set_tag("MainCamera");
    cam.AddComponent<platform::Camera>();
    EXPECT_TRUE(r->isVisible());
    o.transform().set_position({0, 0, -10});
    EXPECT_FALSE(r->isVisible()) << "behind the camera";
    o.transform().set_position({100, 0, 10});
    EXPECT_FALSE(r->isVisible()) << "far to the side";
    // Back in view before disabling, so that the enabled flag alone explains the next result.
    o.transform().set_position({0, 0, 10});
    r->set_enabled(false);
    EXPECT_FALSE(r->isVisible()) << "a disabled renderer draws nothing";
    r->set_enabled(true);
    cam.transform().set_rotation(Quaternion::Euler(0, 180, 0));
    EXPECT_FALSE(r->isVisible()) << "the camera turned away";
}

TEST_F(RenderTest, OwnMaterialIsACopyMadeOnce) {
    auto& assets = make("Materials");
    auto* shared = assets.AddComponent<platform::Material>();
    shared->color = platform::Color::red();
    shared->SetTextureOffset("_Detail", {1, 2});
    auto& a = make("A");
    auto* ra = a.AddComponent<platform::MeshRenderer>();
    ra->sharedMaterial = shared;
    EXPECT_EQ(ra->currentMaterial(), shared);
    // The first call makes the copy and later calls return the same pointer. From then on
    // currentMaterial gives the copy instead of the shared material.
    platform::Material* own = ra->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(ra->material(), own);
    EXPECT_EQ(ra->currentMaterial(), own);
    EXPECT_EQ(own->color, platform::Color::red());
    EXPECT_EQ(own->GetTextureOffset("_Detail"), (platform::Vector2{1, 2}));
    own->color = platform::Color::blue();
    own->set_mainTextureOffset({0.5f, 0});
    // Writing to the copy must leave the shared material alone, since other renderers may point at
    // it.
    EXPECT_EQ(shared->color, platform::Color::red());
    EXPECT_EQ(shared->mainTextureOffset(), platform::Vector2{});

    // A copy of the object makes its own copy when asked, not sharing the original's.
    platform::GameObject* b = engine.Instantiate(a);
    // Instantiated after the original had turned its own copy blue. Red below therefore proves
    // that the clone's copy starts from the shared material.
    auto* rb = b->GetComponent<platform::MeshRenderer>();
    EXPECT_EQ(rb->sharedMaterial.get(), shared);
    platform::Material* b_own = rb->material();
    EXPECT_NE(b_own, own);
    EXPECT_EQ(b_own->color, platform::Color::red());

    auto& bare = make("Bare");
    auto* rc = bare.AddComponent<platform::MeshRenderer>();
    EXPECT_EQ(rc->currentMaterial(), nullptr);
    // With no shared material to copy, asking for an own one still yields a usable white material,
    // not null.
    EXPECT_EQ(rc->material()->color, platform::Color::white());
}

}  // namespace
