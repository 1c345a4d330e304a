/*
 * Checks that an engine sound turns its vehicle's speed into the pitch of the audio source on the
 * same object. The fixture builds one car on flat ground before each test. One test drives that
 * car through the input axes and reads the pitch as frames advance, another passes pitch_for
 * numbers that a drive would hardly give, and the last runs frames on objects that lack a source
 * or a vehicle.
 */
#include <cmath>
#include <limits>

#include "platform/services/audio.h"
#include "platform/world/engine_sound.h"
#include "platform/world/vehicle.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::AudioSource;
using platform::EngineSound;
using platform::VehicleController;

class EngineSoundTest : public WorldTest {
  protected:
    void SetUp() override {
        // The setting belongs to the class, not to a car, so it is put back to a known value
        // before each test.
        VehicleController::SetSteeringWheel(false);
        ground();
        platform::GameObject& o = make("Car", {0, 0.5f, 0});
        o.AddComponent<platform::BoxCollider>()->size = {2, 1, 4};
        auto* rb = o.AddComponent<platform::Rigidbody>();
        rb->mass = 1000;
        rb->freezeRotation = true;
        car = o.AddComponent<VehicleController>();
        // Equal limits both ways and a pitch span of 1.0 keep the sums easy: at speed 5 the pitch
        // is 0.8 + 5 / 10 = 1.3.
        car->maxSpeed = 10;
        car->reverseSpeed = 10;
        source = o.AddComponent<AudioSource>();
        source->clip = "engine";
        sound = o.AddComponent<EngineSound>();
        sound->idlePitch = 0.8f;
        sound->topPitch = 1.8f;
    }

    VehicleController* car = nullptr;
    AudioSource* source = nullptr;
    EngineSound* sound = nullptr;
};

TEST_F(EngineSoundTest, PitchRisesWithSpeedEitherWayAndFallsBackAtRest) {
    frames(5);
    EXPECT_NEAR(source->pitch, 0.8f, 0.01f) << "standing";

    input().SetAxis("Vertical", 1);
    seconds(0.5);
    const float early = source->pitch;
    seconds(3);
    EXPECT_GT(early, 0.85f);
    EXPECT_GT(source->pitch, early) << "faster, higher";
    EXPECT_NEAR(source->pitch, sound->pitch_for(car->forwardSpeed(), car->maxSpeed), 1e-4f);
    EXPECT_NEAR(source->pitch, 1.8f, 0.05f) << "at top speed";

    input().SetAxis("Vertical", 0);
    input().SetAxis("Brake", 1);
    seconds(2);
    EXPECT_NEAR(source->pitch, 0.8f, 0.01f) << "braked to a stop";

    input().SetAxis("Brake", 0);
    input().SetAxis("Vertical", -1);
    seconds(1);
    EXPECT_LT(car->forwardSpeed(), -2.0f);
    // A speed of -2 already gives about 1.0, so 0.9 leaves room.
    EXPECT_GT(source->pitch, 0.9f) << "reversing counts as speed";
}

TEST_F(EngineSoundTest, PitchForBadOrExtremeNumbers) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float speed, max_speed, pitch;
    };
    // The sign of the speed is dropped and the ratio stops at 1, so 40 of 10 gives the top pitch.
    // A speed that is not finite, or a maximum that is zero, negative or NaN, gives the idle
    // pitch.
    for (const Case& c :
         {Case{5, 10, 1.3f}, Case{-5, 10, 1.3f}, Case{40, 10, 1.8f}, Case{nan, 10, 0.8f},
          Case{5, 0, 0.8f}, Case{5, -3, 0.8f}, Case{inf, 10, 0.8f}, Case{5, nan, 0.8f}})
        EXPECT_NEAR(sound->pitch_for(c.speed, c.max_speed), c.pitch, 1e-5f)
            << c.speed << " of " << c.max_speed;
}

TEST_F(EngineSoundTest, WithoutASourceOrVehicleItDoesNothing) {
    platform::GameObject& bare = make("Bare");
    bare.AddComponent<EngineSound>();
    platform::GameObject& silent = make("Silent");
    auto* src = silent.AddComponent<AudioSource>();
    src->pitch = 1.25f;
    silent.AddComponent<EngineSound>();
    frames(3);
    EXPECT_FLOAT_EQ(src->pitch, 1.25f);
}

}  // namespace
}  // namespace worldtest
