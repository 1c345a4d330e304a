#pragma once
// Objects built in code on a real engine, stepped with a fixed dt; the world's parts and
// physics run as in the game.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/services/input.h"
#include "platform/services/log.h"

namespace worldtest {

// Counts the trigger events its object receives.
class TriggerCounter : public platform::Component {
  public:
    int enters = 0, exits = 0;
    std::string last_other;
    void OnTriggerEnter(platform::Collider& other) override {
        ++enters;
        last_other = other.gameObject().name();
    }
    void OnTriggerExit(platform::Collider&) override { ++exits; }
};

class WorldTest : public ::testing::Test {
  protected:
    static constexpr double kDt = 0.02;

    platform::GameObject& make(const std::string& name, platform::Vector3 at = {}) {
        platform::GameObject& o = engine.CreateObject(name);
        o.transform().set_position(at);
        return o;
    }
    // A static floor whose top is at y = 0.
    platform::GameObject& ground() {
        platform::GameObject& g = make("Ground", {0, -0.5f, 0});
        g.AddComponent<platform::BoxCollider>()->size = {400, 1, 400};
        return g;
    }
    // A box trigger volume.
    platform::GameObject& volume(const std::string& name, platform::Vector3 at,
                                 platform::Vector3 size = {4, 2, 4}) {
        platform::GameObject& v = make(name, at);
        auto* box = v.AddComponent<platform::BoxCollider>();
        box->isTrigger = true;
        box->size = size;
        return v;
    }
    void frames(int n) { engine.frames(n, kDt); }
    void seconds(double s) { frames(static_cast<int>(s / kDt + 0.5)); }
    platform::Input& input() { return engine.input(); }

    platform::Engine engine;
};

}  // namespace worldtest
