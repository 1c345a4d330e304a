// The shipped level content: each level's CTest scenario plays exactly the steps the autoplay
// plays (it takes them from the autoplay's file), so the two cannot drift apart, and none of them
// reaches a goal by a shortcut.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/game_app.h"
#include "app/scenario.h"

namespace leveltest {
namespace {

app::Json Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return app::Json::parse(ss.str(), nullptr, true, true);
}

TEST(LevelContentTest, ScenariosPlayTheAutoplayStepsFromTheBriefing) {
    const std::string assets = app::default_assets_dir();
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        app::Json autoplay = Read(assets + "/autoplay/level" + std::to_string(n) + ".json");
        app::Json scenario = Read(assets + "/scenarios/level" + std::to_string(n) + ".json");
        const app::Json& steps = autoplay["steps"];
        const app::Json& played = scenario["steps"];
        ASSERT_EQ(played.size(), 2u);
        EXPECT_EQ(played[0],
                  (app::Json{{"steps_from", "../autoplay/level" + std::to_string(n) + ".json"}}));
        EXPECT_EQ(played.back(),
                  (app::Json{{"expect", {{"log", "Level Complete"}, {"count", 1}}}}));
        EXPECT_EQ(scenario["scene"], "GamePlay");
        EXPECT_EQ(scenario["prefs"]["level"], n);

        for (const app::Json& step : steps) {
            EXPECT_FALSE(step.contains("move")) << "no step teleports: " << step.dump();
            EXPECT_FALSE(step.contains("set_active")) << step.dump();
            if (step.contains("call")) {
                std::string handler = step["handler"];
                EXPECT_NE(handler, "LevelComplete") << step.dump();
                EXPECT_NE(handler, "MissionDone") << step.dump();
            }
        }
    }
}

}  // namespace
}  // namespace leveltest
