#pragma once
// A small level built in code: a screen fader, a player car, trigger volumes with minimap
// markers, walking characters, and a gameplay manager to report to. Objects enter and leave
// volumes by being moved there; the engine is stepped with a fixed dt of 0.02 s, one physics
// step per frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/world/minimap.h"
#include "platform/world/screen_fader.h"
#include "platform/world/vehicle.h"
#include "progress/preferences.h"

namespace leveltest {

using platform::GameObject;
using platform::Vector3;

class LevelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game::Preferences::DropInstanceForTests();
        platform::prefs().DeleteAll();
        fader_object = &engine.CreateObject("ScreenFader");
        fader = fader_object->AddComponent<platform::ScreenFader>();
    }
    void TearDown() override { game::Preferences::DropInstanceForTests(); }

    // --- Building. ----------------------------------------------------------------------
    GameObject& Object(const std::string& name, bool active = true) {
        GameObject& o = engine.CreateObject(name);
        o.SetActive(active);
        return o;
    }
    // A player vehicle tagged "Player": a box collider, a rigid body that gravity leaves alone
    // and the vehicle controller.
    GameObject& Car(const std::string& name = "PoliceCar", Vector3 at = {0, 0, -50}) {
        GameObject& car = engine.CreateObject(name);
        car.set_tag("Player");
        car.transform().set_position(at);
        auto* box = car.AddComponent<platform::BoxCollider>();
        box->size = {2, 1, 4};
        auto* rb = car.AddComponent<platform::Rigidbody>();
        rb->useGravity = false;
        car.AddComponent<platform::VehicleController>();
        return car;
    }
    // A trigger volume at `at` carrying `T` and a minimap marker.
    template <class T>
    T& Volume(const std::string& name, Vector3 at = {0, 0, 0}, Vector3 size = {6, 4, 6}) {
        GameObject& v = engine.CreateObject(name);
        v.transform().set_position(at);
        auto* box = v.AddComponent<platform::BoxCollider>();
        box->isTrigger = true;
        box->size = size;
        v.AddComponent<platform::MinimapMarker>();
        return *v.template AddComponent<T>();
    }
    // A character moved by a character controller, away from every volume.
    GameObject& Walker(const std::string& name, const std::string& tag = "officer",
                       bool active = true) {
        GameObject& w = engine.CreateObject(name);
        w.set_tag(tag);
        w.transform().set_position(Away());
        w.AddComponent<platform::CharacterController>();
        w.SetActive(active);
        return w;
    }
    // A gameplay manager with no scene around it; time runs again after its start froze it.
    game::GameManager& Manager() {
        GameObject& o = engine.CreateObject("GameManager");
        auto* gm = o.AddComponent<game::GameManager>();
        engine.frame(0.02);
        engine.set_timeScale(1);
        return *gm;
    }

    // --- Moving. ------------------------------------------------------------------------
    static Vector3 Away() { return {200, 0, 200}; }
    void Place(GameObject& o, Vector3 at) {
        if (auto* rb = o.GetComponent<platform::Rigidbody>())
            rb->MovePosition(at);
        else
            o.transform().set_position(at);
    }
    // Moves `o` onto `volume`'s centre and runs one frame (the enter event).
    void Enter(GameObject& o, const GameObject& volume) {
        Place(o, volume.transform().position());
        engine.frame(0.02);
    }
    void Leave(GameObject& o) {
        Place(o, Away());
        engine.frame(0.02);
    }

    // --- Stepping and reading. ----------------------------------------------------------
    void Frames(int n) { engine.frames(n, 0.02); }
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s / 0.02))); }
    int Count(const std::string& line) { return engine.log().count(line); }
    bool Driving(const GameObject& car) {
        return car.GetComponent<platform::VehicleController>()->drivingEnabled;
    }
    bool Kinematic(const GameObject& car) {
        return car.GetComponent<platform::Rigidbody>()->isKinematic;
    }
    bool MarkerShown(const GameObject& o) { return platform::Minimap::HasMarker(o); }
    // A line of the log that starts with `prefix`, or empty.
    std::string LineStarting(const std::string& prefix) {
        for (const auto& l : engine.log().lines())
            if (l.text.rfind(prefix, 0) == 0) return l.text;
        return {};
    }

    platform::Engine engine;
    GameObject* fader_object = nullptr;
    platform::ScreenFader* fader = nullptr;
};

}  // namespace leveltest
