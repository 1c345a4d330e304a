// Input bindings: axis readings and held keys turned into per-frame steps.

#include <gtest/gtest.h>

#include "camera/camera_control.h"
#include "tests/camera/camera_fixture.h"

namespace cameratest {
namespace {

using game::CameraControl;
using game::MouseCodeEnum;
using game::TargetEnum;
using platform::KeyCode;

// Value is read inside the loop, where the frame time is the one of the running frame.
struct Probe : platform::Component {
    // Each call assigns the binding under test here before the frame runs.
    CameraControl control;
    // Starts at a reading that no case expects, so a frame in which Update never ran fails the
    // comparison instead of passing as a zero step.
    float value = -999;
    void Update() override { value = control.Value(); }
};

class CameraControlTest : public EngineTest {
  protected:
    // Sets the inputs, runs one frame of `dt` at `scale` and returns what Value read in it.
    float ValueInFrame(const CameraControl& c, float axis_value, const char* axis, bool hold,
                       float scale = 1, double dt = 0.02) {
        // A new probe for each call, so no value is carried over from the previous binding.
        auto& obj = make("probe");
        auto* p = obj.AddComponent<Probe>();
        p->control = c;
        input().SetAxis(axis, axis_value);
        if (hold) input().Hold(c.KeyCode());
        // The scale stays set on the engine after the call, so each call sets its own before
        // running the frame.
        engine.set_timeScale(scale);
        frames(1, dt);
        // Copied out first, because the probe is destroyed below.
        const float value = p->value;
        // The cases of one test share an engine: a key or axis left set here would leak into the
        // next reading.
        input().Release(c.KeyCode());
        input().SetAxis(axis, 0);
        engine.Destroy(&obj);
        // A further frame lets the queued destruction take place before the next probe is made.
        frames(1);
        return value;
    }
};

TEST_F(CameraControlTest, StepsFromAxesAndKeys) {
    // The axis is the one the test moves, not necessarily the one the binding reads; the last case
    // relies on that difference.
    struct Case {
        const char* what;
        CameraControl control;
        const char* axis;
        float reading;
        bool held;
        float expected;
    };
    // With a frame of 0.02 s, a held key gives step times frame time (3 * 0.02 = 0.06), while X
    // and Y give twice reading times step (0.5 * 3 * 2 = 3). Adding key and axis together would
    // give 3.06, so the "wins over" case tells choosing from summing.
    const Case cases[] = {
        {"held key, step -1",
         {TargetEnum::PanX, KeyCode::LeftArrow, -1.0f},
         "Mouse X",
         0,
         true,
         -0.02f},
        {"released key", {TargetEnum::PanX, KeyCode::LeftArrow, -1.0f}, "Mouse X", 0, false, 0},
        {"X axis 0.5", {TargetEnum::PanX, MouseCodeEnum::X, 1.0f}, "Mouse X", 0.5f, false, 1.0f},
        {"Y axis 0.5 step 2",
         {TargetEnum::PanY, MouseCodeEnum::Y, 2.0f},
         "Mouse Y",
         0.5f,
         false,
         2.0f},
        {"wheel +0.1 step 2 is negated",
         {TargetEnum::Distance, MouseCodeEnum::ScrollWheel, 2.0f},
         "Mouse ScrollWheel",
         0.1f,
         false,
         -0.4f},
        {"axis at rest falls back to the key",
         {TargetEnum::Height, KeyCode::UpArrow, MouseCodeEnum::X, 3.0f},
         "Mouse X",
         0,
         true,
         0.06f},
        {"moving axis wins over the key",
         {TargetEnum::Height, KeyCode::UpArrow, MouseCodeEnum::X, 3.0f},
         "Mouse X",
         0.5f,
         true,
         3.0f},
        {"no axis reads only the key",
         {TargetEnum::Height, KeyCode::UpArrow, 2.0f},
         "Mouse X",
         0.7f,
         true,
         0.04f},
        {"X binding ignores the Y axis",
         {TargetEnum::PanX, MouseCodeEnum::X, 1.0f},
         "Mouse Y",
         0.5f,
         false,
         0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ValueInFrame(c.control, c.reading, c.axis, c.held), c.expected, 1e-6f)
            << c.what;
}

TEST_F(CameraControlTest, EverythingIsZeroAtTimeScaleZero) {
    const CameraControl bindings[] = {
        {TargetEnum::PanX, KeyCode::RightArrow, 1.0f},
        {TargetEnum::PanX, MouseCodeEnum::X, 1.0f},
        {TargetEnum::Distance, MouseCodeEnum::ScrollWheel, 2.0f},
        {TargetEnum::Height, KeyCode::RightArrow, MouseCodeEnum::Y, 1.0f},
    };
    // The key is held and one axis moves at a time, so bindings with a key, an axis or both are
    // each driven by inputs that would give a step at scale 1.
    for (const CameraControl& c : bindings) {
        for (const char* axis : {"Mouse X", "Mouse Y", "Mouse ScrollWheel"})
            EXPECT_EQ(ValueInFrame(c, 0.5f, axis, true, /*scale=*/0), 0.0f) << axis;
    }
}

// A long frame counts in full: step 1 * 0.25 s = 0.25, so a cap on the frame time below that would
// fail here.
TEST_F(CameraControlTest, KeyHeldOverAFrameOfAQuarterSecond) {
    CameraControl c(TargetEnum::PanX, KeyCode::RightArrow, 1.0f);
    EXPECT_FLOAT_EQ(ValueInFrame(c, 0, "Mouse X", true, 1, 0.25), 0.25f);
}

// Needs no engine, since it reads back only stored settings and never calls Value.
TEST(CameraControlRecord, DefaultsAndConstructors) {
    CameraControl d;
    EXPECT_EQ(d.Target(), TargetEnum::Distance);
    EXPECT_EQ(d.StepSize(), 1.0f);
    EXPECT_EQ(d.MouseCode(), MouseCodeEnum::None);
    EXPECT_EQ(d.KeyCode(), KeyCode::None);
    // The type of the second argument picks the constructor; the input that is not given stays
    // None.
    CameraControl k(TargetEnum::PanX, KeyCode::LeftArrow, -1);
    EXPECT_EQ(k.MouseCode(), MouseCodeEnum::None);
    CameraControl m(TargetEnum::Height, MouseCodeEnum::ScrollWheel, 1);
    EXPECT_EQ(m.KeyCode(), KeyCode::None);
    CameraControl all(TargetEnum::PanY, KeyCode::A, MouseCodeEnum::Y, 0.5f);
    EXPECT_EQ(all.Target(), TargetEnum::PanY);
    EXPECT_EQ(all.KeyCode(), KeyCode::A);
    EXPECT_EQ(all.MouseCode(), MouseCodeEnum::Y);
    EXPECT_EQ(all.StepSize(), 0.5f);
}

}  // namespace
}  // namespace cameratest
