/*
 * Drives a box car on flat ground and checks how the vehicle controller turns input into motion.
 * Tests set the input axes, or the car's own inputs when no player controls it, then step the
 * engine and read back position, speed and throttle. The steering wheel setting is shared by all
 * vehicles, so the fixture resets it before and after each test. The last test loads a scene from
 * JSON instead and checks the problem reported for a vehicle without a body.
 */
#include <cmath>

#include "platform/scene_io/scene_file.h"
#include "platform/world/vehicle.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::Rigidbody;
using platform::Vector3;
using platform::VehicleController;

class VehicleTest : public WorldTest {
  protected:
    void SetUp() override {
        VehicleController::SetSteeringWheel(false);
        ground();
    }
    void TearDown() override { VehicleController::SetSteeringWheel(false); }

    // A box car resting on the ground at the origin, heading +z.
    VehicleController& car(const std::string& name = "Car") {
        platform::GameObject& o = make(name, {0, 0.5f, 0});
        // The box is 1 high and its centre is at y = 0.5, so it starts just touching the floor.
        o.AddComponent<platform::BoxCollider>()->size = {2, 1, 4};
        auto* rb = o.AddComponent<Rigidbody>();
        rb->mass = 1000;
        // Contacts cannot tip the box over, yet the controller can still turn it, as the steering
        // test shows.
        rb->freezeRotation = true;
        return *o.AddComponent<VehicleController>();
    }
    Vector3 pos(const VehicleController& c) { return c.transform().position(); }
    // Length of the whole velocity, so it has no sign and also counts sideways and vertical
    // motion; forwardSpeed is negative in reverse.
    float speed(const VehicleController& c) { return c.body()->velocity().magnitude(); }
};

TEST_F(VehicleTest, FullThrottleDrivesForwardUpToTopSpeed) {
    VehicleController& c = car();
    input().SetAxis("Vertical", 1);
    seconds(2);
    EXPECT_GT(pos(c).z, 5.0f);
    EXPECT_NEAR(pos(c).x, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(c.throttle(), 1.0f);
    seconds(4);
    EXPECT_LE(speed(c), c.maxSpeed + 0.5f);
    EXPECT_GT(c.forwardSpeed(), c.maxSpeed * 0.8f);
}

TEST_F(VehicleTest, KinematicCarHoldsPositionUnderFullThrottleAndDrivesWhenReleased) {
    VehicleController& c = car();
    frames(5);  // settled on the ground
    c.body()->isKinematic = true;
    Vector3 held = pos(c);
    input().SetAxis("Vertical", 1);
    input().SetAxis("Horizontal", 1);
    seconds(2);
    // Compared exactly: a kinematic body must not creep at all, even with throttle and steering
    // held.
    EXPECT_EQ(pos(c), held);
    EXPECT_FLOAT_EQ(c.throttle(), 1.0f) << "the player's input is still read";

    c.body()->isKinematic = false;
    // Steering is released so that the car drives off along +z, the direction measured below.
    input().SetAxis("Horizontal", 0);
    seconds(1);
    EXPECT_GT(pos(c).z, held.z + 2.0f);
}

TEST_F(VehicleTest, DisabledDrivingReadsZeroAndBrakesToAStopWhereItIs) {
    VehicleController& c = car();
    input().SetAxis("Vertical", 1);
    seconds(1.5);
    float v = c.forwardSpeed();
    // The braking checks mean nothing for a car that hardly moves, so the test stops here if it is
    // too slow.
    ASSERT_GT(v, 5.0f);
    // The braking distance counts from here. The slack of v * 0.05 in the check below is two and a
    // half frames of 0.02 s.
    Vector3 at = pos(c);

    c.drivingEnabled = false;
    seconds(1.5);
    EXPECT_FLOAT_EQ(c.throttle(), 0.0f);
    EXPECT_NEAR(speed(c), 0.0f, 0.05f);
    // Braking at brakeDeceleration: no further than v^2 / (2 a), plus a step.
    EXPECT_LT(pos(c).z - at.z, v * v / (2 * c.brakeDeceleration) + v * 0.05f);
    Vector3 stopped = pos(c);
    seconds(2);
    EXPECT_NEAR((pos(c) - stopped).magnitude(), 0.0f, 0.01f) << "input held, car stays put";

    c.drivingEnabled = true;
    seconds(1);
    EXPECT_GT(pos(c).z, stopped.z + 2.0f);
}

TEST_F(VehicleTest, SteeringAxisFollowsTheSteeringWheelSetting) {
    // Each row picks a setting and pushes one steering axis. The axis that does not match the
    // setting must have no effect, so that car has to go straight.
    struct Case {
        bool wheel;
        const char* axis;
        bool turns;
    } cases[] = {
        {false, "Horizontal", true},
        {false, "SteeringWheel", false},
        {true, "SteeringWheel", true},
        {true, "Horizontal", false},
    };
    for (const Case& k : cases) {
        VehicleController::SetSteeringWheel(k.wheel);
        VehicleController& c = car(std::string("Car_") + k.axis + (k.wheel ? "_wheel" : ""));
        c.transform().set_position({0, 0.5f, 0});
        input().SetAxis("Vertical", 0.5f);
        input().SetAxis(k.axis, 1);
        seconds(2);
        float yaw = c.transform().eulerAngles().y;
        if (k.turns) {
            EXPECT_GT(pos(c).x, 1.0f) << k.axis << " wheel=" << k.wheel << ": turns right";
            EXPECT_GT(yaw, 20.0f) << k.axis << " wheel=" << k.wheel;
        } else {
            EXPECT_NEAR(pos(c).x, 0.0f, 0.05f) << k.axis << " wheel=" << k.wheel;
        }
        // The axis is released and the car destroyed before the next row, whose car starts at the
        // same spot and would otherwise share it or steer by the old input.
        input().SetAxis(k.axis, 0);
        engine.DestroyImmediate(&c.gameObject());
    }
}

TEST_F(VehicleTest, VehicleOfNoPlayerIgnoresTheRigAndTakesItsInputs) {
    VehicleController& c = car();
    c.playerControlled = false;
    input().SetAxis("Vertical", 1);
    seconds(1);
    EXPECT_NEAR(pos(c).z, 0.0f, 0.05f);
    // One call is enough: the car covers over 2 units in the next second without the inputs being
    // set again.
    c.SetInputs(1, 0, 0);
    seconds(1);
    EXPECT_GT(pos(c).z, 2.0f);
    c.drivingEnabled = false;
    // Turning driving off also overrides inputs given by code, so the throttle reads 0 although 1
    // was set.
    seconds(0.2);
    EXPECT_FLOAT_EQ(c.throttle(), 0.0f);
}

TEST_F(VehicleTest, BrakeAndReverse) {
    VehicleController& c = car();
    input().SetAxis("Vertical", 1);
    seconds(1);
    input().SetAxis("Vertical", 0);
    input().SetAxis("Brake", 1);
    // The car is brought to rest first, so the speed checked at the end comes from reversing
    // alone.
    seconds(1);
    EXPECT_NEAR(c.forwardSpeed(), 0.0f, 0.05f);
    input().SetAxis("Brake", 0);
    input().SetAxis("Vertical", -1);
    seconds(3);
    EXPECT_LT(c.forwardSpeed(), -c.reverseSpeed * 0.8f);
    EXPECT_GE(c.forwardSpeed(), -c.reverseSpeed - 0.5f);
}

TEST_F(VehicleTest, VehicleWithoutRigidBodyFailsTheSceneLoad) {
    platform::Json data = platform::Json::parse(R"({"objects": [
        {"name": "Ground", "components": [{"type": "BoxCollider"}]},
        {"name": "Bus", "components": [{"type": "BoxCollider"}, {"type": "VehicleController"}]}
    ]})");
    // A bad scene comes back as a list of messages. Ground has no body either but is no vehicle,
    // so exactly one problem is expected, and it has to name the file, object, component and
    // missing part.
    std::vector<std::string> problems = platform::build_scene(engine, data, "Test.json");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Test.json"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("Bus"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("VehicleController"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("Rigidbody"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace worldtest
