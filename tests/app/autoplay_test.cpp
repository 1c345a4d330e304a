// What `patrol play` prints: by default the flow lines and each autoplay file's result, each with
// its game time; with --log the whole debug log; with --quiet only the summary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/game_app.h"
#include "progress/preferences.h"

namespace {

// The whole text has to match: a leading or trailing space, an added exclamation mark or a level
// without digits is enough to reject it.
TEST(AutoplayOutput, FlowLinesAreTheLevelAndOutcomeLinesOnly) {
    const struct {
        const char* text;
        bool flow;
    } cases[] = {
        {"level 1", true},          {"level 10", true},
        {"Level Complete", true},   {"Level Complete Fun", true},
        {"Game Over Fun", true},    {"level ", false},
        {"level 1 ", false},        {"level one", false},
        {"Distance: 12.5", false},  {"Level Complete!", false},
        {" Level Complete", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::IsFlowLine(c.text), c.flow) << "'" << c.text << "'";
}

TEST(AutoplayOutput, TheSummaryEndsInSentences) {
    auto levels = [](int n, const char* last) {
        app::AutoplayResult r;
        for (int i = 1; i <= n; ++i)
            r.levels.push_back({i, i == n ? last : "completed", 10.0 * i});
        r.level_unlock = n;
        return r;
    };
    app::AutoplayResult front_end_failed;
    front_end_failed.front_end_ok = false;
    front_end_failed.level_unlock = 1;
    const struct {
        app::AutoplayResult result;
        long long frames;
        const char* last_line;
    } cases[] = {
        {levels(10, "completed"), 40000,
         "  All 10 levels completed; 40000 frames, 800.00 s of game time; highest unlocked: 10"},
        {levels(1, "completed"), 500,
         "  1 level played, 1 completed; 500 frames, 10.00 s of game time; highest unlocked: 1"},
        {levels(3, "lost"), 1,
         "  3 levels played, 2 completed; 1 frame, 0.02 s of game time; highest unlocked: 3"},
        {front_end_failed, 2,
         "  0 levels played, 0 completed; 2 frames, 0.04 s of game time; highest unlocked: 1"},
    };
    for (const auto& c : cases) {
        const std::string text = app::Summary(c.result, c.frames, c.frames * 0.02);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 2u) << text;
        EXPECT_EQ(lines.front(), "summary:");
        EXPECT_EQ(lines.back(), c.last_line) << text;
        // One line a level in between, as "  level N: ENDING, T s of game time".
        for (size_t i = 0; i < c.result.levels.size(); ++i)
            EXPECT_EQ(lines[1 + i].rfind("  level " + std::to_string(i + 1) + ": " +
                                             c.result.levels[i].ending + ", ",
                                         0),
                      0u)
                << lines[1 + i];
    }
}

// The number of steps in the autoplay's level 1 file.
size_t level_one_steps() {
    std::ifstream in(app::default_assets_dir() + "/autoplay/level1.json");
    // Counted from the file, so the expected result line follows when steps are added or removed.
    return nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true)["steps"].size();
}

std::vector<std::string> play_level_one(app::PlayOutput output) {
    // Dropped before the game is created, so a second run in the same process does not reuse the
    // first run's preferences.
    game::Preferences::DropInstanceForTests();
    app::AppOptions options;
    options.fresh = true;
    std::string error;
    auto game = app::GameApp::Create(options, error);
    EXPECT_TRUE(game) << error;
    // ASSERT macros need a function returning void, so a failed creation is recorded above and
    // ends here with an empty list.
    if (!game) return {};
    std::ostringstream out;
    EXPECT_EQ(app::Autoplay(*game, 1, out, output), 0);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(AutoplayOutput, PlayPrintsTheTimedFlowThenTheSummaryAndTheLogOnlyWhenAsked) {
    const std::vector<std::string> flow = play_level_one(app::PlayOutput::Flow);
    const std::regex timed(R"( *\d+\.\d{3} (.*))");
    std::vector<std::string> bodies;
    size_t i = 0;
    for (; i < flow.size() && flow[i] != "summary:"; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(flow[i], m, timed)) << flow[i];
        bodies.push_back(m[1]);
    }
    EXPECT_EQ(bodies,
              (std::vector<std::string>{
                  "level 1", "Level Complete Fun", "Level Complete",
                  "autoplay/level1.json: " + std::to_string(level_one_steps()) + " steps passed"}));
    ASSERT_LT(i, flow.size()) << "the summary follows";
    EXPECT_EQ(flow[i + 1].rfind("  level 1: completed, ", 0), 0u) << flow[i + 1];

    const std::vector<std::string> full = play_level_one(app::PlayOutput::FullLog);
    EXPECT_GT(full.size(), flow.size()) << "the level's other log lines too";
    for (const std::string& line : flow)
        EXPECT_NE(std::find(full.begin(), full.end(), line), full.end()) << line;

    // Quiet: the summary alone, as the flow's.
    const std::vector<std::string> quiet = play_level_one(app::PlayOutput::Quiet);
    ASSERT_EQ(quiet.size(), flow.size() - i) << testing::PrintToString(quiet);
    EXPECT_EQ(quiet[0], "summary:");
    EXPECT_EQ(quiet[1].rfind("  level 1: completed, ", 0), 0u) << quiet[1];
}

}  // namespace

namespace {

// The autoplay plays as a person does: every step of every file under assets/autoplay/ is what a
// device gives (keys, pointers, taps), a wait or a check, or drive and walk (which hold keys); a
// step that reaches into the game (a handler called, a button clicked without a hit test, an axis
// set, an object moved or switched) would let it pass where a player could not.
TEST(AutoplayFiles, UseOnlyWhatAPlayersDevicesDo) {
    const std::set<std::string> allowed = {"key",    "pointer",    "tap",       "gamepad", "scroll",
                                           "frames", "seconds",    "until",     "expect",  "drive",
                                           "walk",   "steps_from", "screenshot"};
    const std::set<std::string> modifiers = {"comment", "down", "up", "at",
                                             "value",   "dt",   "to", "timeout"};
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(app::default_assets_dir() + "/autoplay")) {
        if (entry.path().extension() != ".json") continue;
        ++files;
        std::ifstream in(entry.path());
        const nlohmann::json data = nlohmann::json::parse(in, nullptr, true, true);
        int index = 0;
        for (const nlohmann::json& step : data["steps"]) {
            for (auto it = step.begin(); it != step.end(); ++it) {
                if (modifiers.count(it.key())) continue;
                EXPECT_TRUE(allowed.count(it.key()))
                    << entry.path().filename() << " step " << index << ": " << step.dump();
            }
            ++index;
        }
    }
    EXPECT_EQ(files, 11) << "the front end and ten levels";
}

}  // namespace
