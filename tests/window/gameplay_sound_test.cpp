// What the sound output hears in the shipped gameplay scene: the player's vehicle's engine (and a
// police car's siren), and the completion or failure sound when its panel shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/window/audio_mixer.h"
#include "progress/preferences.h"

namespace {

// Sorted so that two frames compare equal whatever order the mixer lists its sources in.
// Duplicates stay, so a second engine source would make the list differ from {"engine"}.
std::vector<std::string> clips(const platform::window::AudioState& s) {
    std::vector<std::string> out;
    for (const auto& src : s.sources)
        out.push_back(src.clip);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(GameplaySound, EachLevelsVehicleSoundsAndItsEndingPanelPlaysItsSound) {
    using V = std::vector<std::string>;
    // One run of the scene: the handler called on GameManager, and the clips expected before and
    // after it. Both lists must be written in alphabetical order, because clips() sorts what it
    // returns; "game_over" therefore sits between "engine" and "siren".
    struct Case {
        int level;
        const char* report;
        V at_start, at_end;
    };
    const Case cases[] = {
        {1, "LevelComplete", {"engine", "siren"}, {"engine", "level_complete", "siren"}},
        {2, "GameOver", {"engine"}, {"engine", "game_over"}},
        {3, "GameOver", {"engine", "siren"}, {"engine", "game_over", "siren"}},
        {7, "LevelComplete", {}, {"level_complete"}},
        {9, "GameOver", {"engine"}, {"engine", "game_over"}},
        {10, "LevelComplete", {}, {"level_complete"}},  // the last level's own panel
    };
    for (const Case& c : cases) {
        game::Preferences::DropInstanceForTests();  // the store is new for each run
        // One entry per frame, filled by the hook below, which holds references to this and to
        // `seen`; both are declared before the runner so they outlive it.
        std::vector<V> heard;
        uint64_t seen = 0;
        app::RunOptions options;
        options.print_log = false;
        options.after_frame = [&] {
            heard.push_back(clips(platform::window::read_audio_state(platform::engine(), seen)));
        };
        std::ostringstream out;
        app::ScenarioRunner runner(out, options);
        const app::Json scenario = {
            {"scene", "GamePlay"},
            {"prefs", {{"level", c.level}, {"levelUnlock", 10}}},
            {"steps",
             {{{"frames", 3}},
              {{"call", "*"}, {"component", "GameManager"}, {"handler", c.report}},
              {{"frames", 1}}}}};
        ASSERT_EQ(runner.Run(scenario, "sound.json"), 0) << out.str();
        // Three frames, then one after the call, give indices 0 to 3. Stopping here on another
        // count keeps the reads of heard[2] and heard[3] in range.
        ASSERT_EQ(heard.size(), 4u);
        // Index 2 is the last frame before the handler is called, index 3 the first one after it.
        EXPECT_EQ(heard[2], c.at_start) << "level " << c.level;
        EXPECT_EQ(heard[3], c.at_end) << "level " << c.level << " after " << c.report;
    }
}

}  // namespace
