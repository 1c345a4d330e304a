#pragma once
// A fixture for the game's components: a fresh engine whose progress record is read anew, the
// game's scene names registered (empty, so a load can be observed), and a preference store
// that counts its flushes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/services/ads.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "progress/preferences.h"

namespace gametest {

// A preference store that tells flushed values from buffered ones.
class CountingPrefs final : public platform::PrefStore {
  public:
    int GetInt(std::string_view key, int def) const override {
        auto it = values.find(std::string(key));
        return it == values.end() ? def : it->second;
    }
    void SetInt(std::string_view key, int v) override { values[std::string(key)] = v; }
    bool HasKey(std::string_view key) const override { return values.count(std::string(key)) > 0; }
    void DeleteAll() override { values.clear(); }
    void Flush() override {
        ++flushes;
        flushed = values;
    }
    std::map<std::string, int> values, flushed;
    int flushes = 0;
};

class CountingStorage final : public platform::Storage {
  public:
    class Consent final : public platform::ConsentRecord {
      public:
        std::optional<bool> Get() const override { return value; }
        void Set(bool c) override { value = c; }
        void Clear() override { value.reset(); }
        std::optional<bool> value;
    };
    platform::PrefStore& prefs() override { return store; }
    platform::ConsentRecord& consent() override { return record; }
    CountingPrefs store;
    Consent record;
};

class GameTest : public ::testing::Test {
  protected:
    GameTest() {
        auto s = std::make_unique<CountingStorage>();
        storage = s.get();
        engine.set_storage(std::move(s));
        for (const char* name :
             {"Splash", "MainMenu", "LevelSelection", "LoadingScene", "GamePlay"})
            engine.register_scene(name, [](platform::Engine&) { return std::string(); });
        game::Preferences::DropInstanceForTests();
    }
    ~GameTest() override { game::Preferences::DropInstanceForTests(); }

    platform::GameObject& make(const std::string& name, platform::GameObject* parent = nullptr) {
        return engine.CreateObject(name, parent);
    }
    void frames(int n) { engine.frames(n, 0.02); }
    // Unscaled seconds, in whole frames of 0.02 s.
    void seconds(double s) { frames(static_cast<int>(s / 0.02 + 0.5)); }
    int logged(const std::string& line) { return engine.log().count(line); }
    int ads(const std::string& kind) { return engine.ads().count(kind); }
    CountingPrefs& store() { return storage->store; }
    game::Preferences& progress() { return game::Preferences::Instance(); }

    platform::Engine engine;
    CountingStorage* storage = nullptr;
};

}  // namespace gametest
