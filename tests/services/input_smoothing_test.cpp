// Smoothed axes: held keys ramp at the sensitivity, released keys fall at the gravity, the
// opposite key snaps through zero, and a stick outside its dead zone sets the value directly.

#include <gtest/gtest.h>

#include "platform/services/input_smoothing.h"

namespace {

using platform::AxisSmoothing;
using platform::SmoothAxis;

AxisSmoothing settings(float sensitivity, float gravity) {
    AxisSmoothing s;
    s.sensitivity = sensitivity;
    s.gravity = gravity;
    return s;
}

// Steps `n` frames of `dt` with a held direction, returns the value.
float hold(SmoothAxis& a, float digital, int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i)
        a.Update(digital, 0, dt);
    return a.value();
}

TEST(SmoothAxis, RisesAtSensitivityAndFallsAtGravity) {
    SmoothAxis a(settings(2, 4));
    EXPECT_NEAR(hold(a, 1, 10), 0.4f, 1e-5f);  // 2 per second for 0.2 s
    EXPECT_NEAR(hold(a, 1, 40), 1.0f, 1e-6f);  // and no further than 1
    EXPECT_NEAR(hold(a, 0, 5), 0.6f, 1e-5f);   // 4 per second back
    EXPECT_EQ(hold(a, 0, 50), 0.0f);           // stops at 0, never past it
    EXPECT_NEAR(hold(a, -1, 5), -0.2f, 1e-5f);
    EXPECT_EQ(hold(a, 0, 50), 0.0f);
}

TEST(SmoothAxis, OppositeDirectionSnapsThroughZero) {
    SmoothAxis snapping(settings(3, 3));
    hold(snapping, 1, 50);
    EXPECT_NEAR(snapping.Update(-1, 0, 0.02f), -0.06f, 1e-5f);

    AxisSmoothing no_snap = settings(3, 3);
    no_snap.snap = false;
    SmoothAxis gliding(no_snap);
    hold(gliding, 1, 50);
    EXPECT_NEAR(gliding.Update(-1, 0, 0.02f), 0.94f, 1e-5f);
}

TEST(SmoothAxis, StickOutsideDeadZoneSetsTheValue) {
    struct Case {
        float stick, expected;
    };
    // Dead zone 0.2: the rest of the travel maps onto 0..1.
    const Case cases[] = {{0.1f, 0.0f}, {-0.2f, 0.0f}, {0.6f, 0.5f}, {-1.0f, -1.0f}, {1.5f, 1.0f}};
    for (const Case& c : cases) {
        SmoothAxis a(settings(3, 3));
        EXPECT_NEAR(a.Update(0, c.stick, 0.02f), c.expected, 1e-5f) << c.stick;
    }
    // A stick inside its dead zone leaves the keys in charge.
    SmoothAxis a(settings(5, 5));
    EXPECT_NEAR(a.Update(1, 0.1f, 0.02f), 0.1f, 1e-5f);
}

TEST(SmoothAxis, BadTimeStepsAndValuesDoNotMoveIt) {
    SmoothAxis a(settings(3, 3));
    EXPECT_EQ(a.Update(1, 0, -1), 0.0f);
    EXPECT_EQ(a.Update(1, 0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(a.Update(std::numeric_limits<float>::quiet_NaN(), 0, 0.1f), 0.0f);
    EXPECT_NEAR(a.Update(7, 0, 0.1f), 0.3f, 1e-5f);  // a digital value past 1 counts as 1
}

}  // namespace
