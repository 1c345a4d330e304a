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
    veh.SetActive(false);
    EXPECT_EQ(Camera::main(), cutscene);
    cutscene->set_enabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(WorldTest, CameraViewHoldsWhatLiesInFrontWithinItsAngle) {
    Camera* cam = make("Cam").AddComponent<Camera>();
    cam->fieldOfView = 60;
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
    Vector3 vp = cam->WorldToViewportPoint({0, 0, 10});
    EXPECT_NEAR(vp.x, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.z, 10.0f, 1e-4f);
}

TEST_F(WorldTest, VehicleCameraFollowsTheCarItIsGiven) {
    platform::GameObject& bus = make("Bus", {0, 0, 0});
    platform::GameObject& car = make("Car", {50, 0, 0});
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
    EXPECT_NEAR(p.z, -follow->distance, 1e-4f) << "a car without framing: the camera's own";
    EXPECT_NEAR(p.y, follow->height, 1e-4f);

    follow->SetTarget(&bus);
    framing->set_enabled(false);
    frames(1);
    EXPECT_NEAR(follow->transform().position().z, -follow->distance, 1e-4f);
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
