#include <cmath>

#include "platform/world/camera.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Camera;
using platform::Vector3;

TEST_F(WorldTest, MainCameraIsTheTaggedOneElseTheFirstEnabled) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* cutscene = make("Cutscene").AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), cutscene);
    platform::GameObject& veh = make("VehicleCamera");
    veh.set_tag("MainCamera");
    Camera* main = veh.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), main);
    // The tag counts only while its object is active, so the choice falls back to the untagged
    // camera.
    veh.SetActive(false);
    EXPECT_EQ(Camera::main(), cutscene);
    cutscene->set_enabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(WorldTest, TheDrawnCameraIsTheDeepestThenTheLastEnabled) {
    EXPECT_EQ(Camera::drawn(), nullptr);
    platform::GameObject& veh = make("VehicleCamera");
    veh.set_tag("MainCamera");
    Camera* follow = veh.AddComponent<Camera>();
    platform::GameObject& first = make("FirstPickup");
    Camera* pickup1 = first.AddComponent<Camera>();
    EXPECT_EQ(Camera::drawn(), pickup1) << "enabled after the follow camera";
    EXPECT_EQ(Camera::main(), follow) << "scripts' main camera keeps the tag first";

    // The first pickup leaves its camera on; the vehicle camera comes back on after it.
    veh.SetActive(false);
    veh.SetActive(true);
    EXPECT_EQ(Camera::drawn(), follow);
    // The second pickup's camera is switched on later still, beside the first left on.
    Camera* pickup2 = make("SecondPickup").AddComponent<Camera>();
    EXPECT_EQ(Camera::drawn(), pickup2);
    pickup2->set_enabled(false);
    EXPECT_EQ(Camera::drawn(), follow) << "then the latest of those still on";

    // Depth comes before the order of enabling.
    pickup1->depth = 1;
    EXPECT_EQ(Camera::drawn(), pickup1);
    pickup2->set_enabled(true);
    EXPECT_EQ(Camera::drawn(), pickup1);
    first.SetActive(false);
    EXPECT_EQ(Camera::drawn(), pickup2);
}

TEST_F(WorldTest, CameraViewHoldsWhatLiesInFrontWithinItsAngle) {
    Camera* cam = make("Cam").AddComponent<Camera>();
    cam->fieldOfView = 60;
    // With a square view the sideways half angle is 30 degrees too: 10 ahead, the edge lies at 10
    // * tan 30 = 5.77, between the 5 and the 9 tried below.
    cam->aspect = 1;
    struct Case {
        Vector3 at;
        bool seen;
    } cases[] = {
        {{0, 0, 10}, true},     // straight ahead
        {{0, 0, -10}, false},   // behind
        {{5, 0, 10}, true},     // inside the 30-degree half angle
        {{9, 0, 10}, false},    // outside it (half a unit box)
        {{0, 0, 2000}, false},  // beyond the far plane
        {{0, 0, 0.1f}, true},   // straddles the near plane
    };
    for (const Case& k : cases)
        EXPECT_EQ(cam->InView({k.at, {0.5f, 0.5f, 0.5f}}), k.seen) << k.at.x << "," << k.at.z;
    // A point on the view axis maps to the middle of the 0 to 1 viewport, and z carries its
    // distance ahead.
    Vector3 vp = cam->WorldToViewportPoint({0, 0, 10});
    EXPECT_NEAR(vp.x, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.z, 10.0f, 1e-4f);
}

TEST_F(WorldTest, VehicleCameraFollowsTheCarItIsGiven) {
    platform::GameObject& bus = make("Bus", {0, 0, 0});
    platform::GameObject& car = make("Car", {50, 0, 0});
    // A yaw of 90 turns forward from +z to +x, so behind this car means a smaller x, with z
    // staying 0.
    car.transform().set_eulerAngles({0, 90, 0});  // heading +x
    auto* follow = make("VehCam").AddComponent<platform::VehicleCamera>();
    follow->SetTarget(&bus);
    frames(1);
    Vector3 p = follow->transform().position();
    EXPECT_NEAR(p.z, -follow->distance, 1e-4f) << "behind the bus";
    EXPECT_NEAR(p.y, follow->height, 1e-4f);

    follow->SetTarget(&car);
    frames(1);
    p = follow->transform().position();
    EXPECT_NEAR(p.x, 50 - follow->distance, 1e-3f) << "jumps behind the new car";
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_GT(follow->transform().forward().x, 0.9f) << "looks at it";

    // Moving the same target, unlike changing it, is smoothed: one frame leaves the camera short
    // of its place, a hundred bring it within 0.01.
    car.transform().set_position({60, 0, 0});
    frames(1);
    EXPECT_LT(follow->transform().position().x, 60 - follow->distance) << "closes in smoothly";
    frames(100);
    EXPECT_NEAR(follow->transform().position().x, 60 - follow->distance, 1e-2f);
}

TEST_F(WorldTest, VehicleCameraTakesTheFramingOfALongerVehicle) {
    platform::GameObject& bus = make("Bus", {0, 0, 0});
    auto* framing = bus.AddComponent<platform::VehicleCameraFraming>();
    framing->distance = 15;
    framing->height = 5;
    framing->lookHeight = 2;
    platform::GameObject& car = make("Car", {50, 0, 0});
    auto* follow = make("VehCam").AddComponent<platform::VehicleCamera>();
    follow->SetTarget(&bus);
    frames(1);
    Vector3 p = follow->transform().position();
    EXPECT_NEAR(p.z, -15.0f, 1e-4f);
    EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    // Looking at 2 above the bus's pivot from 15 back and 5 up.
    EXPECT_NEAR(follow->transform().forward().y, -3.0f / std::sqrt(9.0f + 225.0f), 1e-3f);

    follow->SetTarget(&car);
    frames(1);
    p = follow->transform().position();
    // This car was never turned and still heads +z, so the offset shows in z although it stands at
    // x = 50.
    EXPECT_NEAR(p.z, -follow->distance, 1e-4f) << "a car without framing: the camera's own";
    EXPECT_NEAR(p.y, follow->height, 1e-4f);

    follow->SetTarget(&bus);
    // A disabled framing is ignored, and since the target has just changed, one frame is enough to
    // reach the camera's own distance.
    framing->set_enabled(false);
    frames(1);
    EXPECT_NEAR(follow->transform().position().z, -follow->distance, 1e-4f);
}

// A follow camera behind a car that stands still, 6 back and 2.5 up, looking at 1 above it.
struct KeepOutCase {
    const char* what;
    bool with_body;  // the thing in the way moves by physics (a passing car)
    bool keep_out;   // the camera's setting
    float expect_z;  // where the camera stands
};

class KeepOutTest : public WorldTest, public ::testing::WithParamInterface<KeepOutCase> {};

TEST_P(KeepOutTest, AStillWallBetweenCarAndCameraPullsItIn) {
    const KeepOutCase& c = GetParam();
    platform::GameObject& car = make("Car", {0, 0, 0});
    car.AddComponent<platform::BoxCollider>()->size = {2, 1.5f, 4.5f};
    platform::GameObject& wall = make("Wall", {0, 2, -3});
    wall.AddComponent<platform::BoxCollider>()->size = {20, 4, 1};
    if (c.with_body) wall.AddComponent<platform::Rigidbody>()->isKinematic = true;
    auto* follow = make("VehCam").AddComponent<platform::VehicleCamera>();
    follow->keepOut = c.keep_out;
    follow->SetTarget(&car);
    frames(2);
    EXPECT_NEAR(follow->transform().position().z, c.expect_z, 0.05f) << c.what;
    EXPECT_GT(follow->transform().forward().z, 0.5f) << "still looks at the car";
}

INSTANTIATE_TEST_SUITE_P(
    Walls, KeepOutTest,
    ::testing::Values(
        // The wall's near face is 2.5 behind the car: the ray from (0, 1, 0) to (0, 2.5, -6)
        // meets it there, and the camera stands 0.4 short of that along the ray.
        KeepOutCase{"still wall", false, true, -2.5f + 0.4f * 6 / std::sqrt(6 * 6 + 1.5f * 1.5f)},
        KeepOutCase{"moving thing", true, true, -6}, KeepOutCase{"keep-out off", false, false, -6}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ' || ch == '-') ch = '_';
        return n;
    });

TEST_F(WorldTest, TheFollowCameraEasesBackOutOnceTheViewIsFree) {
    platform::GameObject& car = make("Car", {0, 0, 0});
    platform::GameObject& wall = make("Wall", {0, 2, -3});
    wall.AddComponent<platform::BoxCollider>()->size = {20, 4, 1};
    auto* follow = make("VehCam").AddComponent<platform::VehicleCamera>();
    follow->SetTarget(&car);
    frames(2);
    const float in = follow->transform().position().z;
    ASSERT_GT(in, -2.5f);
    engine.DestroyImmediate(&wall);
    frames(1);
    const float one = follow->transform().position().z;
    EXPECT_LT(one, in) << "moving out";
    EXPECT_GT(one, -5.0f) << "not at once";
    seconds(5);
    EXPECT_NEAR(follow->transform().position().z, -6.0f, 0.05f);
}

}  // namespace
}  // namespace worldtest

namespace worldtest {
namespace {

// Looking round the car: a drag swings the camera about it, and a second after the last look it
// swings back behind.
TEST_F(WorldTest, VehicleCameraLooksRoundTheCarAndComesBackBehind) {
    platform::GameObject& car = make("Car", {0, 0, 0});
    auto* follow = make("VehCam").AddComponent<platform::VehicleCamera>();
    follow->SetTarget(&car);
    frames(1);
    input().SetAxis("Mouse X", 10);  // 30 degrees a frame
    frames(3);
    input().SetAxis("Mouse X", 0);
    EXPECT_NEAR(follow->lookYaw(), 90, 1e-3f);
    EXPECT_NEAR(follow->WantedPosition().x, -follow->distance, 1e-3f) << "beside the car";
    seconds(0.9);
    EXPECT_NEAR(follow->lookYaw(), 90, 1e-3f) << "held for a second";
    seconds(1.2);
    EXPECT_NEAR(follow->lookYaw(), 0, 1e-3f) << "back behind at 90 degrees a second";
}

}  // namespace
}  // namespace worldtest
