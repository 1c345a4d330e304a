#pragma once
// An engine with objects built in code and frames stepped at a fixed dt, for the camera and
// motion components.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/services/input.h"
#include "platform/services/log.h"

namespace cameratest {

class EngineTest : public ::testing::Test {
  protected:
    platform::GameObject& make(const std::string& name, platform::Vector3 position = {},
                               platform::GameObject* parent = nullptr) {
        platform::GameObject& o = engine.CreateObject(name, parent);
        o.transform().set_position(position);
        return o;
    }
    void frames(int n, double dt = 0.02) { engine.frames(n, dt); }
    platform::Log& log() { return engine.log(); }
    platform::Input& input() { return engine.input(); }

    platform::Engine engine;
};

// Components compare vectors with a tolerance: the transform math is single precision.
inline void ExpectNear(platform::Vector3 actual, platform::Vector3 expected, float tol = 1e-4f,
                       const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

}  // namespace cameratest
