#pragma once
// A small world for the mission components: an engine stepped at a fixed dt, a gameplay manager
// (on a level outside 1-10, so its set-up touches no player object) and helpers to build
// objects in code.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/ui/ui.h"
#include "progress/preferences.h"

namespace missions_test {

class MissionWorld : public ::testing::Test {
  protected:
    static constexpr double kDt = 0.02;

    void SetUp() override {
        game::Preferences::DropInstanceForTests();
        game::Preferences::Instance().SetLevel(level_for_manager);
    }
    void TearDown() override { game::Preferences::DropInstanceForTests(); }

    // The manager that receives the reports; its own set-up freezes time, which the test undoes
    // like a closed briefing would.
    game::GameManager& AddManager() {
        platform::GameObject& o = engine.CreateObject("GameManager");
        manager = o.AddComponent<game::GameManager>();
        return *manager;
    }

    // Runs the first frame (every Start), then lets time run at scale 1.
    void StartScene() {
        engine.frame(kDt);
        engine.set_timeScale(1.0f);
        start_time = engine.time();
    }

    // Advances until scaled time has moved `seconds` past the scene's start.
    void RunUntil(double seconds_after_start) {
        while (engine.time() + 1e-9 < start_time + seconds_after_start)
            engine.frame(kDt);
    }
    void RunFor(double seconds) {
        int n = static_cast<int>(std::lround(seconds / kDt));
        engine.frames(n, kDt);
    }

    // A label under a parent object that starts hidden (like a HUD group).
    platform::Text& AddLabel(const std::string& name, bool parent_active = false) {
        platform::GameObject& parent = engine.CreateObject(name + "Group");
        parent.SetActive(parent_active);
        platform::GameObject& o = engine.CreateObject(name, &parent);
        return *o.AddComponent<platform::Text>();
    }

    platform::GameObject& AddObject(const std::string& name, bool active = true,
                                    const std::string& tag = "Untagged") {
        platform::GameObject& o = engine.CreateObject(name);
        o.set_tag(tag);
        o.SetActive(active);
        return o;
    }

    int LogCount(const std::string& line) { return engine.log().count(line); }
    bool Completed() const { return manager && manager->isCompleted; }
    bool Over() const { return manager && manager->isOver; }

    int level_for_manager = 0;
    platform::Engine engine;
    game::GameManager* manager = nullptr;
    double start_time = 0;
};

}  // namespace missions_test
