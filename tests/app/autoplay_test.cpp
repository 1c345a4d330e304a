// What `patrol play` prints: by default the flow lines and each autoplay file's result, each with
// its game time; with --log the whole debug log.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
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
    // Splits off the time: "  12.345 level 1" leaves "level 1" as the captured body.
    const std::regex timed(R"( *\d+\.\d{3} (.*))");
    std::vector<std::string> bodies;
    size_t i = 0;
    // Stops at the summary heading with i on it; every line before that must carry a time.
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
    // Only the start of the line is compared, as rfind from position 0 finds nothing but a prefix;
    // the rest is left open.
    EXPECT_EQ(flow[i + 1].rfind("  level 1: completed, ", 0), 0u) << flow[i + 1];

    const std::vector<std::string> full = play_level_one(app::PlayOutput::FullLog);
    EXPECT_GT(full.size(), flow.size()) << "the level's other log lines too";
    // Lines are compared with their times included, so the two runs must reach each event at the
    // same game time.
    for (const std::string& line : flow)
        EXPECT_NE(std::find(full.begin(), full.end(), line), full.end()) << line;
}

}  // namespace
